/*
 * Builds the bytes of a stored message: four text fields of fixed width, thirteen 16-bit words,
 * then the text without padding or end mark.
 */
#include "support/message_builder.h"

namespace marlowen::testing {
namespace {

// A text as long as the field or longer fills it completely and leaves no closing NUL.
void appendField(std::string& out, const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, '\0');
  out += field;
}

// Low byte first: 0x0110 is written as 10 01.
void appendWord(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

}  // namespace

std::string messageBytes(const MessageFields& fields) {
  std::string out;
  appendField(out, fields.fromName, 36);
  appendField(out, fields.toName, 36);
  appendField(out, fields.subject, 72);
  appendField(out, fields.dateTime, 20);
  appendWord(out, 0);  // times read
  appendWord(out, static_cast<std::uint16_t>(fields.destNode));
  appendWord(out, static_cast<std::uint16_t>(fields.origNode));
  appendWord(out, 0);  // cost
  appendWord(out, static_cast<std::uint16_t>(fields.origNet));
  appendWord(out, static_cast<std::uint16_t>(fields.destNet));
  for (int unused = 0; unused < 5; ++unused) {
    appendWord(out, 0);  // zones, points, reply link
  }
  // This word lands at bytes 186-187: 36 + 36 + 72 + 20 = 164 bytes of text, then eleven words of
  // two bytes.
  appendWord(out, fields.attribute);
  appendWord(out, 0);  // next reply
  return out + fields.text;
}

}  // namespace marlowen::testing
