// The older signature variants, each a plan of the one older writer (oldwriter.h): the full-screen
// signature (a seal on every page of a range, placed by its upper-left corner), the find-text
// signature (a seal at each position the host found, several on one page) and the seam seals of
// both generations (one slice of the seal picture per page, the slices cut by the host). The
// exports hold OlderOperationMutex for their whole call and answer 1 signed, 0 failure.
#pragma once

#include <vector>

#include "oldsign/oldwriter.h"
#include "quillora/Quillora.h"

namespace ql::oldsign {

// --- full-screen ---------------------------------------------------------------------------
// The seal rectangle of a w × h picture whose upper-left corner is (x, y) once drawn at three
// quarters: x .. x + w, from three quarters of h below y.
WidgetRect FullScreenPlacement(int x, int y, int w, int h);
// The widget: the rectangle's lower-left corner and three quarters of its size.
WidgetRect FullScreenWidget(const WidgetRect& seal);
OlderSignaturePlan FullScreenPlan(bool stream, int first, int last, int w, int h, const WidgetRect& seal);
int GenerateFullScreenSignPDF(int first, int last, int w, int h, int x1, int y1, int x2, int y2, int pass);
int GenerateFullScreenSignPDFLinearized(int first, int last, int w, int h, int x1, int y1, int x2, int y2, int pass);
int FullScreenSignature(int x, int y, int firstPage, int lastPage, int unused);

// --- find-text -----------------------------------------------------------------------------
// Moves every position by (-3w/8, -3h/8), in place.
void CentrePositions(TextSignPosition* positions, int count, int w, int h);
// One widget per position, in array order, covering x .. x + 3w/4 and y .. y + 3h/4.
OlderSignaturePlan FindTextPlan(const std::vector<TextSignPosition>& positions, int w, int h);
int GenerateFindTXTSignPDF(const std::vector<TextSignPosition>& positions, int w, int h, int pass);
int FindTXTSignature(QlHostArray* positions, int centring);

// --- seam seals ----------------------------------------------------------------------------
// The slice number of page p in a range ending at `last`: inside the full blocks of 30 pages up
// to `last` p mod 30 (30 for a multiple), after the last full block 30 + the page's place there
// (p itself when there is no full block).
int SliceNumber(int page, int last);
// The seal rectangle of a w × h slice for the point (x, y): version 1 puts the point at seven
// eighths of the width and half the height, version 2 x at half the width and y at the top; an x
// (version 2: also a y) of 0 puts that edge at 0.
WidgetRect PerforationPlacement(int version, int x, int y, int w, int h);
OlderSignaturePlan PerforationPlan(int version, bool stream, int first, int last, int x, int y);
int GeneratePerforationSignPDF(int first, int last, int pass, int x, int y);
int GeneratePerforationSignPDFLinearized(int first, int last, int pass, int x, int y);
int GeneratePerforationSignPDF2(int first, int last, int pass, int x, int y);
int GeneratePerforationSignPDF2Linearized(int first, int last, int pass, int x, int y);
int AddPerforationSignature(int version, int x, int y, int firstPage, int lastPage);

}  // namespace ql::oldsign
