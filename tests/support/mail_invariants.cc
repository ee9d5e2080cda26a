#include "support/mail_invariants.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "common/error_number.h"
#include "common/text_to_number.h"
#include "common/upper_case.h"
#include "message/kludge_scan.h"
#include "message/stored_message.h"
#include "queue/queue_entry.h"
#include "queue/queue_name.h"
#include "run/scan_loop.h"
#include "support/temp_folder.h"

namespace marlowen::testing {
namespace {

constexpr std::size_t attributeOffset = 186;

std::uint16_t wordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool isListedMessage(const MailLayout& layout, const std::string& path) {
  if (parentOf(path) != layout.mailFolder) {
    return false;
  }
  const std::string name = nameOf(path);
  return name.size() > 4 && name.front() != '.' &&
         sameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".MSG");
}

// The bytes before the first Ctrl-Z of the last 256, as the next line written cuts the entry.
std::string cutAtCtrlZ(const std::string& entry) {
  const std::size_t windowStart = entry.size() > 256 ? entry.size() - 256 : 0;
  const std::size_t ctrlZ = entry.find('\x1A', windowStart);
  return ctrlZ == std::string::npos ? entry : entry.substr(0, ctrlZ);
}

// What the bytes before a new line lack of a line end: nothing after LF (or no bytes at all),
// LF after a lone CR, else CR LF.
std::string_view lineEndMissing(const std::string& bytes) {
  if (bytes.empty() || bytes.back() == '\n') {
    return "";
  }
  return bytes.back() == '\r' ? "\n" : "\r\n";
}

bool holdsLines(const std::optional<std::string>& entry) {
  return entry && !cutAtCtrlZ(*entry).empty();
}

// A DOS path as the fake names the file, relative to the mail folder (the working directory).
std::string fakePath(const MailLayout& layout, std::string_view dosPath) {
  return FakeSystem::fullPathFrom(dosPath, layout.mailFolder);
}

// What the program does with one listed message, worked out from its bytes alone.
struct MessageWork {
  bool taken = false;      // sender, Local bit and length let the program take it
  bool converted = false;  // it carries the mark from an earlier run
  bool workable = false;   // its addresses and subject raise no error
  std::string entryPath;
  std::vector<std::string> lines;  // a new message: one per attached file, last first
  std::string lastAttachedPath;    // a converted message: the file its clean-up looks at
  bool hasAttachedFile = false;
};

std::int16_t partOr(std::string_view text, std::int16_t fallback) {
  return text.empty() ? fallback : textToNumber(text);
}

MessageWork workFor(const MailLayout& layout, const std::string& bytes) {
  MessageWork work;
  const std::string fromName = upperCase(std::string_view(bytes).substr(0, 36));
  if (!senderMatches(fromName, layout.senderFilter) || bytes.size() < attributeOffset + 2 ||
      (wordAt(bytes, attributeOffset) & localBit) == 0 || bytes.size() < headerSize ||
      bytes.size() > headerSize + textLimit) {
    return work;
  }
  work.taken = true;
  const auto attribute = static_cast<std::int16_t>(wordAt(bytes, attributeOffset));
  work.converted = attribute == convertedMark;
  try {
    WordList sharedWords;
    WordList pathWords;
    AddressPartTexts destinationTexts;
    AddressPartTexts originTexts;
    scanKludgeLines(std::string_view(bytes).substr(headerSize), destinationTexts, originTexts,
                    sharedWords);
    // The origin is completed first, as the program does, so that its overflow comes first.
    static_cast<void>(partOr(originTexts.zone, layout.defaultZone));
    static_cast<void>(partOr(originTexts.net, 0));
    static_cast<void>(partOr(originTexts.node, 0));
    static_cast<void>(partOr(originTexts.point, 0));
    NetAddress destination;
    destination.zone = partOr(destinationTexts.zone, layout.defaultZone);
    destination.net = partOr(destinationTexts.net, static_cast<std::int16_t>(wordAt(bytes, 174)));
    destination.node = partOr(destinationTexts.node, static_cast<std::int16_t>(wordAt(bytes, 166)));
    destination.point = partOr(destinationTexts.point, 0);
    work.entryPath = layout.queueFolder + "/" + queueName(destination);
    const std::string flavour(flavourText(attribute));
    const std::string reversedSubject =
        reverseText(beforeFirstNul(std::string_view(bytes).substr(72, 72)));
    splitAtBlanks(reversedSubject, sharedWords);
    for (int word = 1; word <= sharedWords.count; ++word) {
      const std::string attachedPath =
          reverseText(sharedWords.word[static_cast<std::size_t>(word)]);
      splitPath(attachedPath, pathWords);
      const std::string_view attachedName =
          pathWords.word[static_cast<std::size_t>(pathWords.count)];
      std::string line = flavour;
      line.append(attachedPath).append(" ").append(attachedName).append("\r\n");
      work.lines.push_back(std::move(line));
      if (word == 1) {
        work.lastAttachedPath = attachedPath;
        work.hasAttachedFile = true;
      }
    }
    work.workable = true;
  } catch (const RunError&) {
    work.workable = false;
  }
  return work;
}

std::optional<std::string> fileIn(const FileTree& tree, const std::string& path) {
  const auto found = tree.find(path);
  return found == tree.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// The path as it stands in `tree`, letter case matched when it is not there as written.
std::string existingPath(const FileTree& tree, const std::string& path) {
  if (tree.count(path) > 0) {
    return path;
  }
  for (const auto& [candidate, bytes] : tree) {
    if (sameIgnoringCase(candidate, path)) {
      return candidate;
    }
  }
  return path;
}

// Splits `appended` into lines of `allowed`; the lines used, or nothing when it cannot be.
std::optional<std::vector<std::string>> asLines(const std::string& appended,
                                                const std::set<std::string>& allowed) {
  // from[p]: the line that reaches position p on some way from 0, for reading the way back.
  std::vector<std::optional<std::string>> reachedBy(appended.size() + 1);
  std::vector<bool> reached(appended.size() + 1, false);
  reached[0] = true;
  for (std::size_t position = 0; position < appended.size(); ++position) {
    if (!reached[position]) {
      continue;
    }
    for (const std::string& line : allowed) {
      if (appended.compare(position, line.size(), line) == 0 && !reached[position + line.size()]) {
        reached[position + line.size()] = true;
        reachedBy[position + line.size()] = line;
      }
    }
  }
  if (!reached[appended.size()]) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::size_t position = appended.size(); position > 0;) {
    lines.push_back(*reachedBy[position]);
    position -= reachedBy[position]->size();
  }
  return lines;
}

}  // namespace

FileTree snapshotFiles(const FakeSystem& system) {
  FileTree tree;
  for (const std::string& path : system.filePaths()) {
    tree[path] = system.file(path).value_or("");
  }
  return tree;
}

std::vector<std::string> mailInvariantFaults(const MailLayout& layout, const FileTree& before,
                                             const FileTree& after, bool lastRunCompleted) {
  std::vector<std::string> faults;
  std::map<std::string, MessageWork> messages;              // every listed message before the runs
  std::map<std::string, std::set<std::string>> entryLines;  // entry -> lines it may be given
  for (const auto& [path, bytes] : before) {
    if (isListedMessage(layout, path)) {
      MessageWork work = workFor(layout, bytes);
      if (work.taken && !work.converted && work.workable) {
        entryLines[work.entryPath].insert(work.lines.begin(), work.lines.end());
      }
      messages.emplace(path, std::move(work));
    }
  }

  // The files the runs may delete.
  std::set<std::string> deletable;
  for (const auto& [path, bytes] : before) {
    if (parentOf(path) == layout.queueFolder && !holdsLines(bytes)) {
      deletable.insert(path);
    }
  }
  for (const auto& [path, work] : messages) {
    if (work.taken && work.converted && work.workable && work.hasAttachedFile &&
        !holdsLines(fileIn(before, work.entryPath))) {
      deletable.insert(path);
      const std::string& attached = work.lastAttachedPath;
      const std::size_t suffixLength = std::min<std::size_t>(4, attached.size());
      if (upperCase(std::string_view(attached).substr(attached.size() - suffixLength)) ==
          layout.deleteSuffix) {
        deletable.insert(existingPath(before, fakePath(layout, attached)));
      }
    }
  }

  std::map<std::string, std::vector<std::string>> linesFound;  // entry -> its appended lines
  for (const auto& [path, bytes] : before) {
    if (after.count(path) == 0 && deletable.count(path) == 0) {
      faults.push_back(path + ": deleted, and it may not be");
    }
  }
  for (const auto& [path, bytes] : after) {
    const std::optional<std::string> old = fileIn(before, path);
    if (parentOf(path) == layout.queueFolder) {
      const std::string formerly = old.value_or("");
      const auto allowed = entryLines.find(path);
      const std::set<std::string> none;
      const std::set<std::string>& lines = allowed == entryLines.end() ? none : allowed->second;
      std::optional<std::vector<std::string>> appended;
      // Left alone, or cut at its Ctrl-Z (a line is never written after a Ctrl-Z), then lines.
      const std::string cut = cutAtCtrlZ(formerly);
      if (bytes == formerly) {
        appended.emplace();
      } else if (bytes.compare(0, cut.size(), cut) == 0 && (cut == formerly || !lines.empty())) {
        // A last line left without its line end is ended before the first new line, so that
        // the new line stands on its own.
        const std::string_view lineEnd = lineEndMissing(cut);
        const std::string rest = bytes.substr(cut.size());
        if (rest.empty()) {
          appended.emplace();
        } else if (rest.compare(0, lineEnd.size(), lineEnd) == 0) {
          appended = asLines(rest.substr(lineEnd.size()), lines);
        }
      }
      if (!appended) {
        faults.push_back(path + ": not its former bytes followed by whole queue lines");
      } else {
        linesFound[path] = *appended;
      }
      continue;
    }
    if (!old) {
      faults.push_back(path + ": created outside the queue folder");
      continue;
    }
    if (bytes == *old) {
      continue;
    }
    const auto message = messages.find(path);
    if (message == messages.end() || bytes.size() != old->size() ||
        bytes.compare(0, attributeOffset, *old, 0, attributeOffset) != 0 ||
        bytes.compare(attributeOffset + 2, std::string::npos, *old, attributeOffset + 2) != 0 ||
        bytes.compare(attributeOffset, 2, "\xFF\xFF") != 0) {
      faults.push_back(path + ": changed beyond the converted mark");
    } else if (!message->second.taken || !message->second.workable) {
      faults.push_back(path + ": marked, and the program may not take it");
    }
  }

  // Marked messages: their lines stand in their entries.
  for (const auto& [path, work] : messages) {
    if (!work.taken || work.converted) {
      continue;
    }
    const std::optional<std::string> now = fileIn(after, path);
    const bool marked =
        now && now->size() >= attributeOffset + 2 && wordAt(*now, attributeOffset) == 0xFFFF;
    if (!marked) {
      if (lastRunCompleted && now && work.workable) {
        faults.push_back(path + ": not marked after a run that ended normally");
      }
      continue;
    }
    const std::string formerly = fileIn(before, work.entryPath).value_or("");
    const std::vector<std::string>& found = linesFound[work.entryPath];
    for (const std::string& line : work.lines) {
      if (std::find(found.begin(), found.end(), line) == found.end() &&
          formerly.find(line) == std::string::npos) {
        faults.push_back(path + ": marked, but its line \"" + line.substr(0, line.size() - 2) +
                         "\" is not in " + work.entryPath);
      }
    }
  }
  return faults;
}

FileTree snapshotFolder(const std::filesystem::path& root) {
  FileTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree["/" + std::filesystem::relative(entry.path(), root).generic_string()] =
          readFile(entry.path());
    }
  }
  return tree;
}

::testing::AssertionResult mailInvariantsHold(const MailLayout& layout, const FileTree& before,
                                              const FileTree& after, bool lastRunCompleted) {
  const std::vector<std::string> faults =
      mailInvariantFaults(layout, before, after, lastRunCompleted);
  if (faults.empty()) {
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  for (const std::string& fault : faults) {
    result << fault << "\n";
  }
  return result;
}

}  // namespace marlowen::testing
