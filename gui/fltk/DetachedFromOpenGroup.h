#pragma once
// FLTK adds every new widget to whichever group is open. Top-level windows and the widgets a
// form places itself must join no group by accident, so they are made inside one of these:
// it closes any open group for its lifetime and reopens it afterwards.

#include <FL/Fl_Group.H>

class TDetachedFromOpenGroup {
 public:
  TDetachedFromOpenGroup() : FOpen(Fl_Group::current()) { Fl_Group::current(nullptr); }
  ~TDetachedFromOpenGroup() { Fl_Group::current(FOpen); }
  TDetachedFromOpenGroup(const TDetachedFromOpenGroup&) = delete;
  TDetachedFromOpenGroup& operator=(const TDetachedFromOpenGroup&) = delete;

 private:
  Fl_Group* const FOpen;
};
