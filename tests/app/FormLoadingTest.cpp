// How a form is built from its description: what binds to what, and which mistakes in a
// description stop the form with an error that names the line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "FormDescription.h"
#include "Forms.h"
#include "XDisplay.h"

namespace {

class TProbeForm : public TForm {
 public:
  TButton* Button1 = nullptr;
  TImage* Image1 = nullptr;
  int Clicks = 0;
  void Button1Click(TObject* Sender) {
    EXPECT_EQ(Sender, Button1);
    ++Clicks;
  }

  TProbeForm(TComponent* Owner, std::string_view resourceName) : TForm(Owner) {
    Bind("Button1", Button1);
    Bind("Image1", Image1);
    BindEvent("Button1Click", &TProbeForm::Button1Click);
    LoadFromResource(resourceName);
  }
};

class FormLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Display.Open()) GTEST_SKIP() << "no X display";
    Application->Initialize();
  }

  XDisplay Display;
};

TEST_F(FormLoadingTest, BindsMembersAndHandlersByName) {
  TProbeForm form(Application, "PROBE_GOOD");
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.Image1, nullptr);
  EXPECT_EQ(form.Name(), "ProbeForm");
  EXPECT_EQ(form.Caption(), "Probe");
  EXPECT_EQ(form.Button1->Caption(), "&Go");
  EXPECT_FALSE(form.Visible());  // not described as visible
  form.Button1->OnClick(form.Button1);
  EXPECT_EQ(form.Clicks, 1);
}

TEST_F(FormLoadingTest, MissingDescriptionIsAnError) {
  try {
    TProbeForm form(Application, "TNOSUCHFORM");
    FAIL() << "the form was built";
  } catch (const EResNotFound& error) {
    EXPECT_NE(std::string(error.what()).find("TNOSUCHFORM"), std::string::npos) << error.what();
  }
}

TEST_F(FormLoadingTest, MistakesInTheDescriptionFailNamingTheLine) {
  struct TBrokenForm {
    const char* Resource;
    int Line;
    const char* Mentions;
  };
  const TBrokenForm cases[] = {
      {"PROBE_UNKNOWN_CLASS", 10, "TBitBtn"},         {"PROBE_UNBOUND_OBJECT", 16, "Button2"},
      {"PROBE_MEMBER_OF_OTHER_CLASS", 10, "Button1"}, {"PROBE_MISSING_OBJECT", 1, "Image1"},
      {"PROBE_MISSING_BOUNDS", 10, "Width"},          {"PROBE_UNKNOWN_PROPERTY", 15, "Captoin"},
      {"PROBE_UNBOUND_HANDLER", 15, "Button2Click"},  {"PROBE_WRONG_KIND", 3, "ClientWidth"},
      {"PROBE_CORRUPT_PICTURE", 9, "Picture.Data"},
  };
  for (const TBrokenForm& broken : cases) {
    SCOPED_TRACE(broken.Resource);
    try {
      TProbeForm form(Application, broken.Resource);
      ADD_FAILURE() << "the form was built";
    } catch (const EFormDescriptionError& error) {
      EXPECT_EQ(error.Line(), broken.Line) << error.what();
      EXPECT_NE(std::string(error.what()).find(broken.Mentions), std::string::npos) << error.what();
    }
  }
}

}  // namespace
