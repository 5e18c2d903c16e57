// Markup: the position-based XML class of the original platform, over pugixml.
//
// The option documents, the multi-file signing lists, the app-parameter documents, the
// signature-information documents and the XML service replies are read and edited through a
// document object that keeps a current position of three parts:
//   - the parent: the element whose children are the current level (none: the top level);
//   - the main position: one element of the current level (none: before the first one);
//   - the child position: one child element of the main element (none: before the first one).
// A search looks at the elements of its level after the element it found last, in document
// order, so a second search for another name without a reset only succeeds when that element
// follows the first one. What the library relies on, and what this layer does:
//   - SetDoc parses a text; a text that is empty or not well-formed XML answers false and leaves
//     an empty document. Texts are 8-bit in the deployment's ANSI code page and pass through
//     unchanged; the five predefined entities and numeric character references are decoded
//     (a reference above 127 becomes the character in the ANSI code page).
//   - Doc gives the document back as text: the original text byte for byte while nothing was
//     changed since SetDoc, else the document written again with its declaration, comments and
//     whitespace (CR LF included) kept, attribute values in double quotes, and text escaped
//     where XML requires it.
//   - An element added by AddElement or AddChildElement sits on a line of its own (CR LF).
//   - A document has one root: adding a second element at the top level is refused.
//   - There is no removal, so a saved position stays valid until the next SetDoc.
// Element names are the library's own literals; a search with an empty name finds any element.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ql::port {

class Markup {
public:
    // A saved position: valid for the document object it came from, until its next SetDoc.
    struct Position {
        const void* parent = nullptr;
        const void* main = nullptr;
        const void* child = nullptr;
        uint64_t generation = 0;
    };

    Markup();
    ~Markup();
    Markup(const Markup&) = delete;
    Markup& operator=(const Markup&) = delete;

    // Parses `text` and resets the position to the top level. False (and an empty document)
    // when the text is empty or is not well-formed.
    bool SetDoc(std::string_view text);
    // The document as text (see above).
    std::string Doc() const;

    // Back to the top level, before the first element.
    void ResetPos();
    // Keeps the parent; the next search starts before the first element of the current level.
    void ResetMainPos();

    // The next element named `name` (any element when empty) at the current level after the
    // main position; it becomes the main position and the child position is cleared. False,
    // position unchanged, when there is none.
    bool FindElement(std::string_view name = {});
    // The next child element named `name` of the main element after the child position; it
    // becomes the child position. Without a main position the first element of the current
    // level becomes the main position first. False, child position unchanged, when there is none.
    bool FindChildElement(std::string_view name = {});
    // The main element becomes the parent and the child position the main position. False
    // without a main position.
    bool IntoElement();
    // The parent becomes the main position and the main position the child position. False at
    // the top level.
    bool OutOfElement();

    // The text of the main (child) element: its character data with entities decoded; empty when
    // there is no such position or when the element holds child elements.
    std::string Text() const;
    std::string ChildText() const;
    // Replaces the text of the main element. False without a main position or when the element
    // holds child elements.
    bool SetText(std::string_view text);

    // Adds an element with the text at the current level right after the main position (at the
    // end of the level when there is none); it becomes the main position.
    bool AddElement(std::string_view name, std::string_view text = {});
    // Adds a child element with the text to the main element right after the child position (as
    // its last child when there is none); it becomes the child position. False without a main
    // position.
    bool AddChildElement(std::string_view name, std::string_view text = {});

    // Overwrites every text the document holds (names, values, the text it was parsed from) and
    // empties it. Option documents carry PINs and passwords; the destructor wipes as well.
    void Wipe();

    Position SavePos() const;
    // False, position unchanged, for a position of another document or of an earlier SetDoc.
    bool RestorePos(const Position& pos);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ql::port
