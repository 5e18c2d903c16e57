// Sticky-note comments as an incremental update writes them: the three objects of a new comment
// (Text annotation, Popup, appearance form), an existing comment with a new /Contents, the
// encoding of comment text, and the cross-reference section that ends a comment update. Shared
// by the comment exports of both interfaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdfgen/updatewriter.h"
#include "quillora/Quillora.h"

namespace ql {

// The comment text for a literal string: FE FF, then the text converted from `codePage` to
// UTF-16BE, every byte escaped as a literal string holds it (28, 29 and 5C preceded by 5C; 0D
// written "\r", so that U+4E0D does not read back as U+4E0A). An empty text gives nothing unless
// `markWhenEmpty`. False when the text cannot be converted.
bool EncodeCommentText(std::string_view ansi, bool markWhenEmpty, int codePage, std::string& out);
bool EncodeCommentText(std::string_view ansi, bool markWhenEmpty, std::string& out);

// The compressed content stream of the note icon (18 x 18: a light-blue rounded square with a
// white, black-edged speech balloon); made once per call. False when the compressor fails.
bool CommentAppearanceStream(std::string& compressed);

struct CommentRect {
    int left = 0, bottom = 0, right = 0, top = 0;
};

// One new comment: objects N (Text), N + 1 (Popup), N + 2 (appearance).
struct NewComment {
    int first = 0;
    std::string encodedText;           // from EncodeCommentText
    std::string noteId;                // /VNNoteID, 8-bit
    const char* creationDate = nullptr;  // the caller's /CreationDate text (batch forms); null: now
    int pageObject = 0;                // /P
    CommentRect note, popup;
    std::string author;                // /T, 8-bit
    std::string nm;                    // /NM: a fresh lower-case UUID
};

// "D:" + 14 digits + "+08'00'" of the library's clock (UTC+08:00).
std::string CommentDateNow();

// Writes the three objects into `update`; `appearance` is CommentAppearanceStream's bytes.
void WriteCommentObjects(UpdateWriter& update, const NewComment& comment, const std::string& appearance);

// The rewritten dictionary of an existing comment: the old text with its /Contents string
// replaced by `encodedText` (EncodeCommentText with the mark: FE FF even for an empty text).
// The old value ends by string syntax (a literal with its escapes and nested parentheses, or a
// hex string), so a "/" inside it does not end it. False when the text holds no "Contents" key
// after its first byte, or its value is no string.
bool RewriteCommentDictionary(const std::string& oldDictionary, const std::string& encodedText, std::string& out);

// A lower-case UUID for /NM; false when no GUID can be had.
bool NewCommentNm(std::string& nm);

// A record's note and popup rectangles; false when a float is not finite or a number leaves the
// int range.
bool CommentRecordRects(const CommentRecord& record, CommentRect& note, CommentRect& popup);

// The records of the host's array (null: none); false for an inconsistent array.
bool ReadCommentRecords(const QlHostArray* array, const CommentRecord*& records, int& count);

// The records of an add array by page: a group per page in the order pages first appear, each
// holding its records in array order (a page's records that are not adjacent join its group).
struct CommentGroup {
    int page = 0;
    std::vector<const CommentRecord*> records;
};
std::vector<CommentGroup> GroupCommentRecords(const CommentRecord* records, int count);

// The comments of one group, numbered from `first` (three numbers each), on the page object
// `pageObject`, with the records' texts, note ids, creation dates and authors. False (the call
// fails) when a record's rectangle is out of range, a text cannot be converted or no /NM made.
bool WriteRecordComments(UpdateWriter& update, const CommentGroup& group, int first, int pageObject,
                         const std::string& appearance);

// Object `number` written again with `newText` (ANSI) as its /Contents; false when the old
// dictionary has no /Contents string (RewriteCommentDictionary).
bool WriteRewrittenComment(UpdateWriter& update, int number, int generation, const std::string& oldDictionary,
                           std::string_view newText);

struct CommentSectionInput {
    std::string oldTrailer;        // the trailer dump without /XRefStm
    long long previousOffset = 0;  // the source's final startxref
    int nextFree = 0;              // the next free object number after the update's objects
    bool stream = false;
    bool leadingLineEnd = false;   // the classic form begins "\r\nxref"
};

// The section over the objects `update` holds: a cross-reference stream numbered `nextFree`
// (listing itself, /Size nextFree + 1), or a classic table whose trailer names /Size
// `nextFree`. Answers the startxref value.
long long WriteCommentSection(UpdateWriter& update, const CommentSectionInput& in);

// The section form: a linearized source, or (newer exports) an old trailer that is a
// cross-reference stream's dictionary, gets the stream.
bool CommentSectionIsStream(bool linearized, const std::string& oldTrailer, bool newerInterface);

}  // namespace ql
