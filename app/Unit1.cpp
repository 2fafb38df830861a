/*
 * Connects the form's named controls and click handler, loads the form, fills the list from
 * ResolutionTable with the first entry selected, and patches with the list's text.
 */
#include "Unit1.h"

#include "ApplyResolution.h"
#include "ResolutionTable.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  Bind("Button1", Button1);
  Bind("ComboBox1", ComboBox1);
  Bind("Image1", Image1);
  BindEvent("Button1Click", &TForm1::Button1Click);
  LoadFromResource("TFORM1");

  for (const TResolutionEntry& entry : ResolutionTable) {
    ComboBox1->Items().Add(std::string(entry.Caption));
  }
  ComboBox1->ItemIndex(0);
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  ApplyResolution(ComboBox1->Text());
}
