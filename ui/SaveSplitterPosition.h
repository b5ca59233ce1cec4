// CSaveSplitterPosition and CDaChildHtmlView: a frame's page split into two
// panes the shim lays out, with a bar between them the user drags. The
// program remembers where the bar was left, so that a window can store it
// and open with the bar there again.
#pragma once

#include <cstdint>

#include "ui/HtmlFrameWnd.h"

class CSaveSplitterPosition {
 public:
  // The panes lie in rows (the bar across) or in columns (the bar upright).
  enum Orientation : int32_t { kRows = 0, kColumns = 1 };

  explicit CSaveSplitterPosition(CDAHtmlFrameWnd& frame, Orientation orientation = kRows)
      : m_nOrientation(orientation), m_Frame(frame) {}

  CDAHtmlFrameWnd& Frame() const { return m_Frame; }
  // Lays the page's panes out with the bar at m_nSplitterPosition; false
  // when the page is not loaded or has no panes.
  bool Show();
  // Takes where the user left the bar: from the page while it is loaded,
  // else from what it said last, when it loaded or went.
  void TakePosition();
  // In pixels from the splitter's left (columns) or top (rows); never negative.
  void SetPosition(int64_t position);

  int32_t m_nOrientation;
  int32_t m_nSplitterPosition = 0;

 private:
  CDAHtmlFrameWnd& m_Frame;
};

// The view of the page part of a split frame: it sits in a pane of the
// splitter, whose frame is the window's.
class CDaChildHtmlView final : public CDAHtmlView {
 public:
  explicit CDaChildHtmlView(CSaveSplitterPosition& splitter)
      : CDAHtmlView(splitter.Frame()), m_Splitter(splitter) {}

  CDAHtmlFrameWnd& GetParentFrameWnd() const override { return m_Splitter.Frame(); }

 private:
  CSaveSplitterPosition& m_Splitter;
};
