#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bso/bso_run.h"
#include "fakes/fake_system.h"
#include "support/message_builder.h"

namespace marlowen::testing {

// The node of these tests is 2:234/5, its outbound /outb, its mail and queue marlowen's.
inline const std::string bsoCommandLine = "\\mail/\\queue/File Robot/.TIC/2";

struct BsoRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs marlowen-bso on the fake with the node's settings, `options` before its command line.
inline BsoRun runBsoOnFake(FakeSystem& system, std::vector<std::string> options = {}) {
  std::vector<std::string> arguments{"--outbound", "/outb", "--address", "2:234/5"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(bsoCommandLine);
  system.setArguments(arguments);
  std::ostringstream out;
  std::ostringstream err;
  const int status = bso::runBso(system, out, err);
  return {status, out.str(), err.str()};
}

// The mail, queue, outbound and file folders, and marlowen's command line.
inline void makeNodeFolders(FakeSystem& system) {
  system.makeFolder("/mail");
  system.makeFolder("/queue");
  system.makeFolder("/outb");
  system.makeFolder("/files");
  system.setCommandTail(bsoCommandLine);
}

// A robot message from 2:234/5 to `to` (zone:net/node, point by TOPT) naming `subject`.
inline std::string robotMessage(const std::string& subject, std::int16_t zone, std::int16_t net,
                                std::int16_t node, std::int16_t point = 0,
                                std::uint16_t attribute = 0x0110) {
  std::string text = "\x01INTL " + std::to_string(zone) + ":" + std::to_string(net) + "/" +
                     std::to_string(node) + " 2:234/5\r";
  if (point != 0) {
    text += "\x01TOPT " + std::to_string(point) + "\r";
  }
  return messageBytes({.subject = subject,
                       .destNode = node,
                       .origNode = 5,
                       .origNet = 234,
                       .destNet = net,
                       .attribute = attribute,
                       .text = text + "Files.\r"});
}

// The flow files of the outbound and its zone and point folders.
inline std::vector<std::string> flowFiles(const FakeSystem& system) {
  std::vector<std::string> found;
  for (const std::string& path : system.filePaths()) {
    if (path.starts_with("/outb") && path.size() > 4 && path.ends_with("lo") &&
        path[path.size() - 4] == '.') {
      found.push_back(path);
    }
  }
  return found;
}

// A mailer like binkd: sends every live line of the flow file, marking it with "~", and
// deletes the file once no live line is left. Returns the paths it sent.
inline std::vector<std::string> sendLikeBinkd(FakeSystem& system, const std::string& flowFile) {
  std::vector<std::string> sent;
  std::string bytes = *system.file(flowFile);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end;
    if (end > start && bytes[start] != '~') {
      std::string path = bytes.substr(start, end - start);
      if (!path.empty() && path.back() == '\r') {
        path.pop_back();
      }
      sent.push_back(path);
      bytes[start] = '~';
    }
    start = end + 1;
  }
  system.removeFile(flowFile);
  return sent;
}

// Everything a FakeSystem holds, to compare before and after a run that must change nothing.
inline std::map<std::string, std::string> allFiles(const FakeSystem& system) {
  std::map<std::string, std::string> files;
  for (const std::string& path : system.filePaths()) {
    files[path] = *system.file(path);
  }
  return files;
}

}  // namespace marlowen::testing
