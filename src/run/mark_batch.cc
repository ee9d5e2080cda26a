/*
 * Holds converted marks back until the queue lines they stand for are flushed, then writes them in
 * one batch. Entries and folders gather in sets, so a commit names each one once however many
 * messages wrote to it.
 */
#include "run/mark_batch.h"

#include <utility>

#include "message/stored_message.h"

namespace marlowen {

void MarkBatch::linesWritten(const std::string& entryPath) {
  if (entries_.insert(entryPath).second) {
    // The folder as the path names it, with its backslash: "\QUEUE\Q-1" -> "\QUEUE\".
    folders_.insert(entryPath.substr(0, entryPath.rfind('\\') + 1));
  }
}

void MarkBatch::markWhenOnDisk(const FileAtName& message) {
  const std::chrono::steady_clock::time_point now = system_.now();
  if (messages_.empty()) {
    firstWaiting_ = now;
  }
  messages_.push_back(message);
  if (messages_.size() >= messageLimit || now - firstWaiting_ >= timeLimit) {
    commit();
  }
}

void MarkBatch::commitWhenDue() {
  if (!messages_.empty() && system_.now() - firstWaiting_ >= timeLimit) {
    commit();
  }
}

void MarkBatch::commit() {
  // The members are emptied before anything can fail, so a flush that throws skips the marks and a
  // later commit does not try them again.
  const std::set<std::string> entries = std::exchange(entries_, {});
  const std::set<std::string> folders = std::exchange(folders_, {});
  const std::vector<FileAtName> messages = std::exchange(messages_, {});
  if (!entries.empty()) {
    system_.flushFiles(std::vector<std::string>(entries.begin(), entries.end()));
  }
  for (const std::string& folder : folders) {
    system_.flushFolder(folder);
  }
  StoredMessageFile::markConverted(system_, messages);
}

}  // namespace marlowen
