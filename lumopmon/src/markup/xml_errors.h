// The markup parser's error numbers. Each number names the place in the scanner that
// found the error; the numbers appear in the error text as its "Line" field, and
// stored job logs are searched for them, so they never change.
#pragma once

namespace xml_error {
inline constexpr long kNone = 0;
inline constexpr long kInvalidBuffer = 405;
inline constexpr long kInvalidState = 531;
inline constexpr long kCharData = 563;
inline constexpr long kTagStart = 595;
inline constexpr long kCdataKeyword = 1053;
inline constexpr long kPiStart = 1123;
inline constexpr long kCommentStart = 1165;
inline constexpr long kEndTag = 1301;
inline constexpr long kAttrNameBracket = 1416;
inline constexpr long kAttrAfterName = 1450;
inline constexpr long kAttrAfterEquals = 1484;
inline constexpr long kPiAfterTarget = 1555;
inline constexpr long kPiNoQuestionMark = 1593;
inline constexpr long kPiAttrNameBracket = 1640;
inline constexpr long kPiAttrAfterName = 1674;
inline constexpr long kPiAttrAfterEquals = 1708;
inline constexpr long kPiEnd = 1779;
}  // namespace xml_error

// The results of XMLParser::parse besides a handler's own value.
namespace xml_result {
inline constexpr int kDone = 0;
inline constexpr int kError = 1;
// An XMLParser processing instruction named a handler: desiredHandler is set and
// the bytes after its "?>" are still to be parsed.
inline constexpr int kHandlerRequested = 2;
}  // namespace xml_result
