// Loading a form on a real X server: a form class of its own binds to the program's form
// description by name and gets the controls the backend made. What a description may get wrong
// is checked without a display, in tests/gui.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "MachineNeeds.h"
#include "XDisplay.h"
#include "dornvex/gui/Forms.h"

namespace {

class TProbeForm : public TForm {
 public:
  TButton* Button1 = nullptr;
  TControl* ComboBox1 = nullptr;  // a member may be of a base class
  TImage* Image1 = nullptr;
  TObject* ClickedBy = nullptr;
  void Button1Click(TObject* Sender) { ClickedBy = Sender; }

  TProbeForm(TComponent* Owner, std::string_view resourceName) : TForm(Owner) {
    Bind("Button1", Button1);
    Bind("ComboBox1", ComboBox1);
    Bind("Image1", Image1);
    BindEvent("Button1Click", &TProbeForm::Button1Click);
    LoadFromResource(resourceName);
  }
};

class FormLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DORNVEX_NEED(FDisplay.Open(), "an X display");
    Application->Initialize();
  }

  TXDisplay FDisplay;
};

TEST_F(FormLoadingTest, BindsMembersAndHandlersByName) {
  TProbeForm form(Application, "TFORM1");
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.ComboBox1, nullptr);
  ASSERT_NE(form.Image1, nullptr);
  EXPECT_EQ(form.ComboBox1->Name(), "ComboBox1");
  EXPECT_NE(dynamic_cast<TComboBox*>(form.ComboBox1), nullptr);
  form.Button1->OnClick(form.Button1);
  EXPECT_EQ(form.ClickedBy, form.Button1);
}

TEST_F(FormLoadingTest, MissingDescriptionIsAnError) {
  try {
    TProbeForm form(Application, "TNOSUCHFORM");
    FAIL() << "the form was built";
  } catch (const EResNotFound& error) {
    EXPECT_NE(std::string(error.what()).find("TNOSUCHFORM"), std::string::npos) << error.what();
  }
}

}  // namespace
