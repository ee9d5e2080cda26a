#pragma once

#include <cstdint>
#include <string>

namespace marlowen::testing {

// The fields of a stored message to write as a test fixture; defaults make a local file-attach
// message from File Robot at 234/5 to 345/6.
struct MessageFields {
  std::string fromName = "File Robot";
  std::string toName = "Sysop";
  std::string subject;
  std::string dateTime = "22 Dec 26  03:00:00";
  std::int16_t destNode = 6;
  std::int16_t origNode = 5;
  std::int16_t origNet = 234;
  std::int16_t destNet = 345;
  std::uint16_t attribute = 0x0110;  // Local + file attach
  std::string text = "Files for you.\r";
};

// The bytes of the message file: each text field padded with NULs (or cut) to its width.
std::string messageBytes(const MessageFields& fields);

}  // namespace marlowen::testing
