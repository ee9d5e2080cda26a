/*
 * Sets up mail and queue folders for a test, fills them, and runs the program on them from their
 * common root.
 */
#include "support/mail_folders.h"

namespace marlowen::testing {

// The class declares temp_ first, so it is built before makeFolder is called for the other two.
MailFolders::MailFolders() : mail_(temp_.makeFolder("mail")), queue_(temp_.makeFolder("queue")) {}

std::filesystem::path MailFolders::writeMessage(const std::string& name,
                                                const MessageFields& fields) const {
  return temp_.writeFile("mail/" + name, messageBytes(fields));
}

std::string MailFolders::commandLine(const std::string& filter, const std::string& suffix,
                                     const std::string& zone) const {
  std::string line = dosPath(mail_) + "/" + dosPath(queue_) + "/" + filter + "/" + suffix;
  if (!zone.empty()) {
    line += "/" + zone;
  }
  return line;
}

ProgramResult MailFolders::run(const std::string& commandLine) const {
  return runMarlowenProgram({commandLine}, temp_.path());
}

std::string markedCopy(std::string messageBytes) {
  // The mark is 0xFFFF in the attribute word, so the message must have at least 188 bytes.
  messageBytes[186] = '\xFF';
  messageBytes[187] = '\xFF';
  return messageBytes;
}

}  // namespace marlowen::testing
