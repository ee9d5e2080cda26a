/*
 * Takes a run from its arguments to an exit status. The options yield the marlowen command line,
 * and that yields the mail and queue folders; then the mail folder is entered, the outbound
 * checked and the queue folder locked, and only then does runPass go over the entries. What it
 * returns becomes the report and the status. Status mode takes the same path but creates no probe
 * file, and prints the entries in place of the totals.
 */
#include "bso/bso_run.h"

#include <new>
#include <vector>

#include "bso/flow_names.h"
#include "bso/hand_over.h"
#include "bso/options.h"
#include "bso/queue_lock.h"
#include "bso/status.h"
#include "message/word_split.h"
#include "run/settings.h"

namespace marlowen::bso {
namespace {

// The outbound must be there and take new files before any entry is looked at: a run that
// cannot hand anything over must not empty an entry either.
void checkOutbound(System& system, const std::string& outbound, bool mayWrite) {
  static_cast<void>(system.listFolder(outbound));
  if (!mayWrite) {
    return;
  }
  // The outcome is dropped because a probe left by a run that was cut short does not matter: the
  // delete below removes it either way. A refusal comes out as a RunError.
  const std::string probe = inOutbound(outbound, ".marlowen-bso.probe");
  static_cast<void>(system.createExclusive(probe));
  static_cast<void>(system.deleteFile(probe, NameCase::exact));
}

// Zero takes the plural: 0 gives "0 lines", 1 gives "1 line".
std::string plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int runBso(System& system, std::ostream& out, std::ostream& err) {
  BsoOptions options;
  try {
    options = readOptions(system.arguments());
  } catch (const UsageError& error) {
    err << "marlowen-bso: " << error.message << "\n";
    return exitUsage;
  } catch (const RunError& error) {
    err << "marlowen-bso: cannot start: " << error.what() << "\n";
    return exitFailed;
  }
  if (options.help) {
    out << helpText;
    return exitDone;
  }
  if (options.version) {
    out << "marlowen-bso " << MARLOWEN_VERSION << "\n";
    return exitDone;
  }
  RunSettings settings;
  WordList sharedWords;
  try {
    settings = readSettings(options.commandLine, sharedWords);
  } catch (const RunError&) {
    err << "marlowen-bso: COMMAND-LINE is longer than marlowen takes\n";
    return exitUsage;
  }
  // An empty queue folder is the root folder, as for marlowen; without a mail folder marlowen
  // does nothing.
  if (settings.mailDirectory.empty()) {
    err << "marlowen-bso: COMMAND-LINE names no mail folder\n";
    return exitUsage;
  }
  const bool status = options.status;
  try {
    // Caught here so that the message can name the folder; the outer handler prints just the
    // error's own text.
    try {
      enterMailDirectory(system, settings.mailDirectory);
    } catch (const RunError& error) {
      err << "marlowen-bso: mail folder " << settings.mailDirectory << ": " << error.what() << "\n";
      return exitFailed;
    }
    try {
      checkOutbound(system, options.outbound, !status);
    } catch (const RunError& error) {
      err << "marlowen-bso: outbound " << options.outbound << ": " << error.what()
          << (status ? "" : " (it must exist and take new files)") << "\n";
      return exitFailed;
    }
    // Needs its name: an unnamed result would be destroyed before runPass starts. An empty queue
    // folder becomes "\", the root.
    const auto queueLock = lockQueueFolder(system, settings.queueDirectory + "\\");
    std::vector<EntryWork> entries;
    // Status wins when both options are set, so asking for it cannot start a pass that changes
    // entries.
    const PassMode mode = status             ? PassMode::status
                          : options.sentOnly ? PassMode::sentOnly
                                             : PassMode::handOver;
    const PassTotals totals = runPass(system, options, settings, mode, out, err, entries);
    if (status) {
      printStatus(
          entries,
          std::chrono::duration_cast<std::chrono::seconds>(system.wallClock().time_since_epoch())
              .count(),
          out);
    } else {
      out << "marlowen-bso: " << plural(totals.handed, "line", "lines") << " handed over, "
          << plural(totals.sent, "line", "lines") << " sent, "
          << plural(totals.emptied, "entry", "entries") << " emptied, "
          << plural(totals.waiting, "line", "lines") << " waiting, "
          << plural(totals.setAside, "line", "lines") << " left out\n";
    }
    // Tested after the totals are printed, so an interrupted run still reports what it got done,
    // and before someLeft, so that it ends with 1 and not 3.
    if (totals.interrupted) {
      err << "marlowen-bso: interrupted\n";
      return exitFailed;
    }
    return totals.someLeft ? exitSomeLeft : exitDone;
  } catch (const RunError& error) {
    err << "marlowen-bso: " << error.what() << "; run stopped\n";
  } catch (const std::bad_alloc&) {
    err << "marlowen-bso: out of memory; run stopped\n";
  } catch (const BreakRequest&) {
    // Ctrl-C or a stop request (SIGTERM) while waiting for the queue folder's lock.
    err << "marlowen-bso: interrupted\n";
  }
  // Reached from the handlers above, which all end the run with 1.
  return exitFailed;
}

}  // namespace marlowen::bso
