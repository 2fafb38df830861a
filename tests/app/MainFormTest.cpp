// The main window as the program builds it from its form description, on a real X server.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Forms.h"
#include "ResolutionTable.h"
#include "Unit1.h"
#include "XDisplay.h"

namespace {

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Display.Open()) GTEST_SKIP() << "no X display";
    Application->Initialize();
    Application->Title = "Dornvex";
    Form = std::make_unique<TForm1>(Application);
    Form->Show();
    WaitUntilMapped(Display, *Form);
  }

  // Sizes are designed at 96 dpi; the window is scaled by the desktop's Xft.dpi.
  int Px(int designed) const {
    return static_cast<int>(std::lround(designed * Display.Dpi() / 96.0));
  }

  XDisplay Display;
  std::unique_ptr<TForm1> Form;
};

TEST_F(MainFormTest, WindowSettings) {
  EXPECT_EQ(Form->Caption(), "KVZ:RD v1.0");
  EXPECT_EQ(Form->Name(), "Form1");
  EXPECT_EQ(Form->ClientWidth(), Px(213));
  EXPECT_EQ(Form->ClientHeight(), Px(118));

  // Fixed size: the window manager may neither resize nor maximise it.
  const auto hints = Display.NormalHints(Form->Handle());
  ASSERT_TRUE(hints);
  EXPECT_EQ(hints->MinWidth, Form->ClientWidth());
  EXPECT_EQ(hints->MaxWidth, Form->ClientWidth());
  EXPECT_EQ(hints->MinHeight, Form->ClientHeight());
  EXPECT_EQ(hints->MaxHeight, Form->ClientHeight());

  // Task bars group the window under the application title, as the desktop file says.
  EXPECT_EQ(Display.WindowClass(Form->Handle()), "Dornvex");
  EXPECT_TRUE(Display.HasProperty(Form->Handle(), "_NET_WM_ICON"));
}

TEST_F(MainFormTest, ControlsAsDesigned) {
  struct TExpected {
    const TControl* Control;
    const char* Name;
    int Left, Top, Width, Height, TabOrder;
  };
  const TExpected controls[] = {
      {Form->Image1, "Image1", 6, 6, 203, 79, -1},
      {Form->Button1, "Button1", 132, 88, 75, 25, 0},
      {Form->ComboBox1, "ComboBox1", 8, 91, 117, 21, 1},
  };
  for (const TExpected& expected : controls) {
    SCOPED_TRACE(expected.Name);
    ASSERT_NE(expected.Control, nullptr);
    EXPECT_EQ(expected.Control->Name(), expected.Name);
    EXPECT_EQ(expected.Control->Owner(), Form.get());
    EXPECT_EQ(expected.Control->TabOrder(), expected.TabOrder);
    EXPECT_EQ(expected.Control->Left(), Px(expected.Left));
    EXPECT_EQ(expected.Control->Top(), Px(expected.Top));
    EXPECT_EQ(expected.Control->Width(), Px(expected.Width));
    EXPECT_EQ(expected.Control->Height(), Px(expected.Height));
  }
  EXPECT_EQ(Form->Button1->Caption(), "&Patch");
  EXPECT_TRUE(Form->Button1->OnClick);
  EXPECT_EQ(Form->Image1->PictureWidth(), Px(200));  // the banner at its natural size
  EXPECT_EQ(Form->Image1->PictureHeight(), Px(77));
}

TEST_F(MainFormTest, ListHoldsTheResolutionsWithTheFirstSelected) {
  TStrings& items = Form->ComboBox1->Items();
  ASSERT_EQ(items.Count(), static_cast<int>(ResolutionTable.size()));
  for (int i = 0; i < items.Count(); ++i) {
    EXPECT_EQ(items.Strings(i), ResolutionTable[i].Caption) << "item " << i;
  }
  EXPECT_EQ(Form->ComboBox1->ItemIndex(), 0);
  EXPECT_EQ(Form->ComboBox1->Text(), "960x600");
}

TEST_F(MainFormTest, PatchButtonHoldsTheFocusWhenOpened) {
  EXPECT_TRUE(Form->Button1->Focused());
  EXPECT_EQ(Form->ActiveControl(), Form->Button1);
  EXPECT_FALSE(Form->ComboBox1->Focused());
}

}  // namespace
