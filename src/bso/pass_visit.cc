// Each node visited once, under its busy flag: its flow files read, the sent check, the lines
// not yet handed over added.
#include <algorithm>
#include <map>

#include "bso/busy_flag.h"
#include "bso/flow_file.h"
#include "bso/pass.h"

namespace marlowen::bso {

void Pass::visitNodes() {
  // By busy flag: each node (or point) visited once, in a fixed order.
  std::map<std::string, std::vector<TargetRef>> nodes;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    for (std::size_t l = 0; l < entries[e].work.size(); ++l) {
      const std::vector<LineTarget>& targets = entries[e].work[l].targets;
      for (std::size_t t = 0; t < targets.size(); ++t) {
        const LineTarget& target = targets[t];
        if (target.node.folder.empty()) {
          // Known from the record alone: its flow file's folder holds its busy flag.
          const std::size_t dot = target.flowFile.rfind('.');
          nodes[target.flowFile.substr(0, dot) + ".bsy"].push_back({e, l, t});
        } else if (target.handedBefore || mode == PassMode::handOver) {
          nodes[target.node.busyFlag()].push_back({e, l, t});
        }
      }
    }
  }
  for (const auto& [busyFlag, refs] : nodes) {
    if (system.breakRequested()) {
      totals.interrupted = true;
      return;
    }
    visitNode(busyFlag, refs);
  }
}

void Pass::visitNode(const std::string& busyFlagPath, const std::vector<TargetRef>& refs) {
  // A target known from the record alone has no node of its own: one of the others tells it.
  const auto named = std::find_if(refs.begin(), refs.end(), [this](const TargetRef& ref) {
    return !targetOf(ref).node.folder.empty();
  });
  const LineTarget& first = targetOf(named == refs.end() ? refs.front() : *named);
  const std::string who = first.node.folder.empty() ? busyFlagPath : nodeText(first.node.address);
  const bool toHand = std::any_of(refs.begin(), refs.end(), [this](const TargetRef& ref) {
    return !targetOf(ref).handedBefore;
  });
  std::map<std::string, FlowFile> flows;
  BusyFlag busy(system, busyFlagPath);
  try {
    bool folderThere = true;
    if (mode != PassMode::status) {
      if (toHand) {
        // Made as the mailer expects them: the other zone's folder, the boss's point folder.
        const FlowNode& node = first.node;
        if (node.address.zone != options.address.zone &&
            !system.modifiedTime(node.zoneFolder).has_value()) {
          system.createFolder(node.zoneFolder);
          foldersToFlush.insert(node.zoneFolder + "/..");
        }
        if (node.folder != node.zoneFolder && !system.modifiedTime(node.folder).has_value()) {
          system.createFolder(node.folder);
          foldersToFlush.insert(node.zoneFolder);
        }
      }
      try {
        const BusyFlag::Outcome outcome =
            busy.take(std::chrono::duration_cast<std::chrono::seconds>(options.staleBusyAge));
        if (outcome == BusyFlag::Outcome::busy) {
          out << who << ": busy (" << busyFlagPath << "), left for the next run\n";
          return;
        }
        if (outcome == BusyFlag::Outcome::takenFromStale) {
          out << who << ": busy flag " << busyFlagPath << " was stale, taken over\n";
        }
      } catch (const RunError& error) {
        // No folder, so no flow file: nothing of this node stands in the outbound.
        if (error.number() != ErrorNumber::pathNotFound || toHand) {
          throw;
        }
        folderThere = false;
      }
    }
    for (const TargetRef& ref : refs) {
      const LineTarget& target = targetOf(ref);
      if (!flows.contains(target.flowFile)) {
        flows[target.flowFile] = folderThere ? readFlowFile(system, target.flowFile) : FlowFile{};
      }
    }
    for (const TargetRef& ref : refs) {
      LineTarget& target = targetOf(ref);
      FlowFile& flow = flows[target.flowFile];
      if (target.handedBefore) {
        target.seen =
            flow.isLive(target.flowLine) ? LineTarget::Seen::live : LineTarget::Seen::gone;
        continue;
      }
      if (mode != PassMode::handOver) {
        continue;
      }
      // Never a second live line for one file: binkd would offer it twice.
      if (!flow.isLive(target.flowLine)) {
        flow.added.append(target.flowLine).append(system.textLineEnd());
        flow.livePaths.insert(target.flowLine);
      }
      target.handedNow = true;
    }
    for (auto& [path, flow] : flows) {
      if (flow.added.empty()) {
        continue;
      }
      const bool wasThere = flow.exists;
      writeAddedLines(system, flow);
      if (!wasThere) {
        foldersToFlush.insert(first.node.folder);
      }
      out << who << ": " << std::count(flow.added.begin(), flow.added.end(), '\n')
          << " file(s) handed over in " << path << "\n";
    }
    if (mode != PassMode::status && folderThere) {
      busy.release();
    }
  } catch (const RunError& error) {
    err << "marlowen-bso: " << who << ": " << error.what() << "; left as it was\n";
    totals.someLeft = true;
    for (const TargetRef& ref : refs) {
      targetOf(ref).handedNow = false;
      targetOf(ref).seen = LineTarget::Seen::notLooked;
    }
  }
}

}  // namespace marlowen::bso
