// Text patchers over the reader's dumps: the old trailer and its /Size, and a page's /Annots
// array, wherever it lives. No PDF parsing beyond searching fixed keywords: the search rules are
// the contract. Each path-based member has a text-based core that the generators use directly.
#pragma once

#include <string>
#include <vector>

namespace ql {

// --- trailer --------------------------------------------------------------------------------

// The trailer text without its "/XRefStm n" entry (cut up to the next "/", or the first ">>"
// when that comes first), so a hybrid file's classic trailer is not taken for a stream's.
std::string CutXRefStmEntry(const std::string& trailer);

// 1 done (text = the dump without /XRefStm), 0 when the dump cannot be read.
int ReadTrailerTextEx(std::string& text, const std::string& trailerPath);

// 0 done: text as ReadTrailerTextEx, size = atoi of the text after the first "Size"; 1 the
// dump cannot be read; 3 an exception.
int GetTrailerSizeEx(const std::string& trailerPath, std::string& text, int& size);

// --- /Annots --------------------------------------------------------------------------------

// How the references go in: the members of the family differ only here. Single: one widget;
// Pair: a comment and its popup; List: widgets ("n 0 R " each); Pairs: the comments of one page,
// `refs` holding each comment's two numbers in turn (written "a 0 R b 0 R " each, trimmed).
enum class AnnotInsertForm { Single, List, Pair, Pairs };

struct AnnotPatchResult {
    int rewrittenObject = 0;  // the page, or its /Annots array object
    int pageObject = 0;
    std::string text;         // the object's new revision (the caller writes it and CR LF)
};

// The text core. `arrayText` is the annotation-array dump (empty when there is none).
// 0 done; 1 indirect array without "]" (first test); 2 no ">>" after /Annots; 3 no "/" after
// /Annots and ">>" before "]"; 4 indirect array without "]" (reached through "/" or ">>").
int PatchAnnotsText(const std::string& pageText, const std::string& arrayText, AnnotInsertForm form,
                    const std::vector<int>& refs, AnnotPatchResult& result);

// Removes "/.useBM" with its value token (and the blanks between), if present.
std::string RemoveUseBMEntry(const std::string& text);

// 1 done, 0 failure (also an unreadable dump). The array dump is left in place.
int AddAnnotRefEx(const std::string& pagePath, const std::string& arrayPath, int ref, int& rewrittenObject,
                  int& pageObject, std::string& text);
// 1 done, 0 failure. The array dump is deleted.
int AddAnnotsRefsEx(const std::string& pagePath, const std::string& arrayPath, const std::vector<int>& refs,
                    int& rewrittenObject, int& pageObject, std::string& text);
// 0 done; 1 to 4 as PatchAnnotsText; 404 an exception (an unreadable dump). The array dump is
// deleted.
int AddAnnotRefPairEx(const std::string& pagePath, const std::string& arrayPath, int first, int second,
                      int& rewrittenObject, int& pageObject, std::string& text);

// The comments of one page: n comments numbered from `first` (each N + 3i and N + 3i + 1).
// 0 done; 1 to 4 as PatchAnnotsText; 404 an exception (an unreadable page dump). The dumps stay.
int AddPageAnnotsRefPairsEx(const std::string& arrayPath, int& rewrittenObject, const std::string& pagePath,
                            int first, int count, int& pageObject, std::string& text);

// "N G obj" at the start of a dump: its number and generation; false when it does not start so.
bool ReadObjectHeader(const std::string& dump, int& number, int& generation);

}  // namespace ql
