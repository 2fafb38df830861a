// The main window as the program builds it from its form description, on a real X server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "MachineNeeds.h"
#include "MainFormLayout.h"
#include "ResolutionTable.h"
#include "Unit1.h"
#include "XDisplay.h"
#include "dornvex/gui/Forms.h"

namespace {

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DORNVEX_NEED(FDisplay.Open(), "an X display");
    Application->Initialize();
    Application->Title = "Dornvex";
    FForm = std::make_unique<TForm1>(Application);
    FForm->Show();
    WaitUntilMapped(FDisplay, *FForm);
  }

  // Sizes are designed at 96 dpi; the window is enlarged by the whole factor nearest to the
  // desktop's scale (Xft.dpi / 96), halves up: 144 dpi (150 %) draws at 2x.
  int Px(int designed) const {
    const int factor = std::max(1, static_cast<int>(std::floor(FDisplay.Dpi() / 96.0 + 0.5)));
    return designed * factor;
  }

  TXDisplay FDisplay;
  std::unique_ptr<TForm1> FForm;
};

TEST_F(MainFormTest, WindowSettings) {
  EXPECT_EQ(FForm->Caption(), "KVZ:RD v1.0");
  EXPECT_EQ(FForm->Name(), "Form1");
  EXPECT_EQ(FForm->ClientWidth(), Px(MainFormModel().ClientWidth));
  EXPECT_EQ(FForm->ClientHeight(), Px(MainFormModel().ClientHeight));

  // Fixed size: the window manager may neither resize nor maximise it.
  const auto hints = FDisplay.NormalHints(FForm->Handle());
  ASSERT_TRUE(hints);
  EXPECT_EQ(hints->MinWidth, FForm->ClientWidth());
  EXPECT_EQ(hints->MaxWidth, FForm->ClientWidth());
  EXPECT_EQ(hints->MinHeight, FForm->ClientHeight());
  EXPECT_EQ(hints->MaxHeight, FForm->ClientHeight());

  // Task bars group the window under the application title, as the desktop file says.
  EXPECT_EQ(FDisplay.WindowClass(FForm->Handle()), "Dornvex");
  EXPECT_TRUE(FDisplay.HasProperty(FForm->Handle(), "_NET_WM_ICON"));
}

TEST_F(MainFormTest, ControlsAsDesigned) {
  struct TExpected {
    const TControl* Control;
    const char* Name;
    int TabOrder;
  };
  const TExpected controls[] = {
      {FForm->Image1, "Image1", -1},
      {FForm->Button1, "Button1", 0},
      {FForm->ComboBox1, "ComboBox1", 1},
  };
  for (const TExpected& expected : controls) {
    SCOPED_TRACE(expected.Name);
    ASSERT_NE(expected.Control, nullptr);
    EXPECT_EQ(expected.Control->Name(), expected.Name);
    EXPECT_EQ(expected.Control->Owner(), FForm.get());
    EXPECT_EQ(expected.Control->TabOrder(), expected.TabOrder);
    const TControlModel& designed = MainFormControl(expected.Name);
    EXPECT_EQ(expected.Control->Left(), Px(designed.Left));
    EXPECT_EQ(expected.Control->Top(), Px(designed.Top));
    EXPECT_EQ(expected.Control->Width(), Px(designed.Width));
    EXPECT_EQ(expected.Control->Height(), Px(designed.Height));
  }
  EXPECT_EQ(FForm->Button1->Caption(), "&Patch");
  EXPECT_TRUE(FForm->Button1->OnClick);
  EXPECT_EQ(FForm->Image1->PictureWidth(), Px(200));  // the banner at its natural size
  EXPECT_EQ(FForm->Image1->PictureHeight(), Px(77));
}

TEST_F(MainFormTest, ListHoldsTheResolutionsWithTheFirstSelected) {
  TStrings& items = FForm->ComboBox1->Items();
  ASSERT_EQ(items.Count(), static_cast<int>(ResolutionTable.size()));
  for (int i = 0; i < items.Count(); ++i) {
    EXPECT_EQ(items.Strings(i), ResolutionTable[i].Caption) << "item " << i;
  }
  EXPECT_EQ(FForm->ComboBox1->ItemIndex(), 0);
  EXPECT_EQ(FForm->ComboBox1->Text(), "960x600");
}

TEST_F(MainFormTest, PatchButtonHoldsTheFocusWhenOpened) {
  EXPECT_TRUE(FForm->Button1->Focused());
  EXPECT_EQ(FForm->ActiveControl(), FForm->Button1);
  EXPECT_FALSE(FForm->ComboBox1->Focused());
}

}  // namespace
