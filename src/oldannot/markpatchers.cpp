/*
 * Patches the dumped text of a page, an /XObject dictionary or the catalog so that it names newly
 * added objects. Each patcher locates dictionaries and entries by offset, collects Edits against
 * the unchanged text, lets Apply carry them out and has Done fill the MarkPatch with the new text
 * and object number. Refusals return 0 with the reason in out.why, and Guarded turns exceptions
 * into the same answer. No file is touched here. Two further functions only inspect a page dump,
 * to tell which kind of patch fits.
 */
#include "oldannot/markpatchers.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"

namespace ql::oldannot {
namespace {

using pdfgen::DictEntrySpan;
using pdfgen::Format;

// A dictionary of a dump: where it opens and closes and its entries.
struct Dict {
    // Offsets into the dump: open is the first character of "<<", so open + 2 is the first place
    // inside, and text inserted at close lands before ">>".
    size_t open = 0, close = 0;
    std::vector<DictEntrySpan> entries;
    // Null when the key is absent. The pointer goes into entries, so it is good only while this
    // Dict lives and is not read again.
    const DictEntrySpan* Find(std::string_view key) const { return pdfgen::FindDictEntry(entries, key); }
};

bool ReadDictAt(const std::string& text, size_t open, Dict& d) {
    d.open = open;
    return pdfgen::ReadDictSpans(text, open, d.entries, d.close);
}

// The object's own dictionary: the first "<<" of the dump, which follows its "N G obj" header.
bool ReadObjectDict(const std::string& text, Dict& d) {
    size_t open = text.find("<<");
    return open != std::string::npos && ReadDictAt(text, open, d);
}

// A view into text, not a copy: it must not outlive the dump it was cut from.
std::string_view ValueOf(const std::string& text, const DictEntrySpan& e) {
    return std::string_view(text).substr(e.valueAt, e.valueEnd - e.valueAt);
}

bool IsInlineDict(const std::string& text, const DictEntrySpan& e) { return ValueOf(text, e).substr(0, 2) == "<<"; }
bool IsReference(const std::string& text, const DictEntrySpan& e) { return pdfgen::IsReferenceText(ValueOf(text, e)); }

// Insertions (and replacements) at places of the original text, applied from the last place
// back so that each place still means what it meant; of two at one place the first added stands
// first.
struct Edit {
    size_t at = 0;
    size_t length = 0;
    std::string text;
};

// Equal places are worked through backwards: with X and then Y added at place 1 of "ab", Y goes in
// first and X before it, giving "aXYb". An edit that replaces text must be the last one added at
// its place, or it would overwrite what was just inserted there. Replaced ranges must not overlap
// other edits.
std::string Apply(std::string text, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (size_t i = 0; i < edits.size();) {
        size_t j = i;
        while (j < edits.size() && edits[j].at == edits[i].at) ++j;
        for (size_t k = j; k-- > i;) text.replace(edits[k].at, edits[k].length, edits[k].text);
        i = j;
    }
    return text;
}

// Number and generation are read from the original dump. The edits lie behind the first "<<", so
// the header in front of it is the same in the new text.
int Done(const std::string& dump, std::string text, MarkPatch& out) {
    int number = 0, generation = 0;
    ReadObjectHeader(pdfgen::TrimLeft(dump), number, generation);
    out.text = std::move(text);
    out.number = pdfgen::LeadingInt(dump);
    out.generation = generation;
    return 1;
}

int Fail(MarkPatch& out, std::string why) {
    out.why = std::move(why);
    return 0;
}

// The page's inline /Resources dictionary; false with the reason when it is absent or no
// inline dictionary.
bool ReadInlineResources(const std::string& page, const Dict& pageDict, Dict& resources, std::string& why) {
    // A page may inherit its resources from a parent node. Such a page is refused, because a new
    // dictionary written here would hide the inherited one.
    const DictEntrySpan* e = pageDict.Find("/Resources");
    if (!e) {
        why = "the page has no /Resources of its own";
        return false;
    }
    if (!IsInlineDict(page, *e)) {
        why = IsReference(page, *e) ? "the page's /Resources is a reference" : "the page's /Resources is no dictionary";
        return false;
    }
    // The comma expression stores the reason and then yields false.
    return ReadDictAt(page, e->valueAt, resources) || (why = "the page's /Resources does not close", false);
}

// The resource dictionary `key` of `resources` taking the entry `entry` named `name`:
// - absent: nothing here, `absent` is set (the caller writes a new entry);
// - an inline dictionary: `entry` goes right after its "<<" (`atEnd`: before its own ">>");
// - anything else (a reference, which this update does not rewrite): false.
bool JoinSubDictionary(const std::string& text, const Dict& resources, const char* key, const std::string& name,
                       const std::string& entry, bool atEnd, std::vector<Edit>& edits, bool& absent, std::string& why) {
    // Callers use one flag for several keys, so the answer for the key before must not linger.
    absent = false;
    const DictEntrySpan* e = resources.Find(key);
    if (!e) {
        absent = true;
        return true;
    }
    Dict sub;
    if (!IsInlineDict(text, *e) || !ReadDictAt(text, e->valueAt, sub)) {
        why = std::string("the resources' ") + key + (IsReference(text, *e) ? " is a reference" : " is no dictionary");
        return false;
    }
    // A second entry of the same name would make the dictionary ambiguous, and replacing the first
    // would change what the page already draws.
    if (sub.Find(name)) {
        why = std::string("the resources' ") + key + " names " + name + " already";
        return false;
    }
    edits.push_back({atEnd ? sub.close : sub.open + 2, 0, entry});
    return true;
}

// f does the patching and returns 1 or 0. A failure it reports itself passes through unchanged,
// with out.why already set.
template <typename F>
int Guarded(MarkPatch& out, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        return Fail(out, e.what());
    } catch (...) {
        return Fail(out, "an unexpected failure");
    }
}

}  // namespace

// The form takes the number after the graphics state: with extGState 30, /FXE1 names 30 and /FXX1
// names 31. When /XObject is an object of its own, the page text only has to show that reference,
// and /FXX1 is added to the other dump by AddWaterMarkXObjectRef.
int AddWaterMarkPageResources(const std::string& page, int extGState, bool xobjectIndirect, MarkPatch& out) {
    return Guarded(out, [&] {
        Dict pageDict, resources;
        if (!ReadObjectDict(page, pageDict)) return Fail(out, "the page dump holds no dictionary");
        if (!ReadInlineResources(page, pageDict, resources, out.why)) return 0;
        std::vector<Edit> edits;
        std::vector<std::string> newEntries;
        bool absent = false;
        if (!JoinSubDictionary(page, resources, "/ExtGState", "/FXE1", Format("/FXE1 %d 0 R ", extGState), false,
                               edits, absent, out.why))
            return 0;
        if (absent) newEntries.push_back(Format("/ExtGState << /FXE1 %d 0 R>>", extGState));
        const DictEntrySpan* xobject = resources.Find("/XObject");
        if (xobjectIndirect) {
            if (!xobject || !IsReference(page, *xobject))
                return Fail(out, "the page's /XObject is no object of its own");
        } else {
            if (!JoinSubDictionary(page, resources, "/XObject", "/FXX1", Format("/FXX1 %d 0 R", extGState + 1), false,
                                   edits, absent, out.why))
                return 0;
            if (absent) newEntries.push_back(Format("/XObject << /FXX1 %d 0 R>>", extGState + 1));
        }
        std::string joined;
        for (const std::string& e : newEntries) joined += (joined.empty() ? "" : " ") + e;
        // Both missing dictionaries go in as one insertion, /ExtGState first and a blank between
        // them.
        if (!joined.empty()) edits.push_back({resources.open + 2, 0, joined});
        // The removal comes after Apply because the edits hold offsets of the original text, which
        // an earlier removal would shift.
        return Done(page, RemoveUseBMEntry(Apply(page, edits)), out);
    });
}

int AddWaterMarkXObjectRef(const std::string& xobjectDump, int form, MarkPatch& out) {
    return Guarded(out, [&] {
        Dict d;
        if (!ReadObjectDict(xobjectDump, d)) return Fail(out, "the /XObject dump holds no dictionary");
        if (d.Find("/FXX1")) return Fail(out, "the /XObject dictionary names /FXX1 already");
        // No blank is needed in front of the entry, since its slash ends whatever token comes
        // before.
        return Done(xobjectDump, Apply(xobjectDump, {{d.close, 0, Format("/FXX1 %d 0 R", form)}}), out);
    });
}

int AddCatalogOCProperties(const std::string& catalogDump, int group, MarkPatch& out) {
    return Guarded(out, [&] {
        Dict d;
        if (!ReadObjectDict(catalogDump, d)) return Fail(out, "the catalog dump holds no dictionary");
        // An existing /OCProperties is refused and not merged, so the document's own layer
        // settings stay as they are.
        if (d.Find("/OCProperties")) return Fail(out, "the catalog has /OCProperties already");
        const int g = group;
        const std::string entry = Format(
            "/OCProperties<</D<</AS[<</Category[/View]/Event/View/OCGs[ %d 0 R ]>><</Category \r\n[/Print]/Event/"
            "Print/OCGs[ %d 0 R ]>><</Category[/Export]/Event/Export/OCGs[ %d 0 R ] \r\n>>]/ON[ %d 0 R ]/Order[]/"
            "RBGroups[]>>/OCGs[ %d 0 R ]>>",
            g, g, g, g, g);
        return Done(catalogDump, Apply(catalogDump, {{d.close, 0, entry}}), out);
    });
}

// The font has the number after content. wrapped tells the caller whether the page now refers to
// wrapOpen; it counts only when the result is 1.
int AddPageContentsAndFont(const std::string& page, int content, int wrapOpen, bool fontIndirect, MarkPatch& out,
                           bool& wrapped) {
    wrapped = false;
    return Guarded(out, [&] {
        if (fontIndirect) return Fail(out, "the page's /Font is an object of its own, which this update does not name F1 in");
        Dict pageDict, resources;
        if (!ReadObjectDict(page, pageDict)) return Fail(out, "the page dump holds no dictionary");
        if (!ReadInlineResources(page, pageDict, resources, out.why)) return 0;
        std::vector<Edit> edits;
        bool absent = false;
        if (!JoinSubDictionary(page, resources, "/Font", "/F1", Format("/F1 %d 0 R ", content + 1), false, edits,
                               absent, out.why))
            return 0;
        if (absent) edits.push_back({resources.open + 2, 0, Format("/Font << /F1 %d 0 R>>", content + 1)});
        const DictEntrySpan* contents = pageDict.Find("/Contents");
        if (!contents) {
            edits.push_back({pageDict.open + 2, 0, Format("/Contents %d 0 R", content)});
        } else if (ValueOf(page, *contents).substr(0, 1) == "[") {
            // The new stream comes first in the array, so it is drawn before the old content: "[7
            // 0 R]" with content 20 becomes "[20 0 R 7 0 R]".
            edits.push_back({contents->valueAt + 1, 0, Format("%d 0 R ", content)});
        } else if (IsReference(page, *contents)) {
            // The page's content runs between "q" and the "Q" that opens the new stream, so a
            // content that leaves the matrix changed does not move the text.
            const std::string old(ValueOf(page, *contents));
            // With wrapOpen 22 and content 20, "7 0 R" becomes "[22 0 R 7 0 R 20 0 R]". The old
            // value is copied to a string because %s needs a terminating NUL, which a view does
            // not promise.
            edits.push_back({contents->valueAt, old.size(), Format("[%d 0 R %s %d 0 R]", wrapOpen, old.c_str(), content)});
            wrapped = true;
        } else {
            return Fail(out, "the page's /Contents is neither a reference nor an array");
        }
        return Done(page, Apply(page, edits), out);
    });
}

// The flag says what dump is: the /XObject dictionary itself when set, otherwise the page, whose
// inline resources then take the image.
int AddQRCodePageXObject(const std::string& dump, bool xobjectIndirect, int image, MarkPatch& out) {
    return Guarded(out, [&] {
        Dict d;
        if (!ReadObjectDict(dump, d)) return Fail(out, "the dump holds no dictionary");
        if (xobjectIndirect) {
            if (d.Find("/I1")) return Fail(out, "the /XObject dictionary names /I1 already");
            return Done(dump, Apply(dump, {{d.close, 0, Format("/I1 %d 0 R", image)}}), out);
        }
        Dict resources;
        if (!ReadInlineResources(dump, d, resources, out.why)) return 0;
        std::vector<Edit> edits;
        bool absent = false;
        if (!JoinSubDictionary(dump, resources, "/XObject", "/I1", Format("/I1 %d 0 R", image), true, edits, absent,
                               out.why))
            return 0;
        if (absent) edits.push_back({resources.open + 2, 0, Format("/XObject <</I1 %d 0 R>>", image)});
        return Done(dump, Apply(dump, edits), out);
    });
}

int AddPageContentsRef(const std::string& page, int content, MarkPatch& out) {
    return Guarded(out, [&] {
        Dict d;
        if (!ReadObjectDict(page, d)) return Fail(out, "the page dump holds no dictionary");
        if (d.Find("/Contents")) return Fail(out, "the page has /Contents");
        return Done(page, Apply(page, {{d.open + 2, 0, Format("/Contents %d 0 R", content)}}), out);
    });
}

// Other covers both a dump without a readable dictionary and a /Contents that is neither reference
// nor array. refs is emptied first, so it never carries numbers from an earlier page.
PageContents ReadPageContents(const std::string& page, std::vector<int>& refs) {
    refs.clear();
    Dict d;
    if (!ReadObjectDict(page, d)) return PageContents::Other;
    const DictEntrySpan* e = d.Find("/Contents");
    if (!e) return PageContents::Absent;
    std::string_view value = ValueOf(page, *e);
    refs = pdfgen::ReferencedObjects(value);
    if (IsReference(page, *e)) return PageContents::Single;
    return value.substr(0, 1) == "[" ? PageContents::Array : PageContents::Other;
}

bool XObjectDumpMatchesPage(const std::string& page, const std::string& xobjectDump) {
    Dict d, resources;
    if (!ReadObjectDict(page, d)) return false;
    const DictEntrySpan* r = d.Find("/Resources");
    if (!r) return false;
    // The page text alone cannot show which /XObject a referenced /Resources names, so the dump is
    // accepted without a comparison.
    if (IsReference(page, *r)) return true;
    if (!IsInlineDict(page, *r) || !ReadDictAt(page, r->valueAt, resources)) return false;
    const DictEntrySpan* x = resources.Find("/XObject");
    if (!x || !IsReference(page, *x)) return false;
    // Compares object numbers only: "31 0 R" in the page and a dump starting "31 0 obj" both give
    // 31.
    return pdfgen::LeadingInt(ValueOf(page, *x)) == pdfgen::LeadingInt(xobjectDump);
}

}  // namespace ql::oldannot
