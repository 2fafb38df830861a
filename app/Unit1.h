#pragma once
// The main window: the banner, the list of resolutions and the Patch button.

#include "dornvex/gui/Forms.h"

class TForm1 : public TForm {
 public:
  TButton* Button1 = nullptr;
  TComboBox* ComboBox1 = nullptr;
  TImage* Image1 = nullptr;
  void Button1Click(TObject* Sender);

  explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;
