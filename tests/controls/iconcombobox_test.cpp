// The picture drop-down list: insertion rules, selection by text with its
// fallback, no sorting, and painting with nothing selected.
#include "controls/edits/iconcombobox.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "wxtestutil.h"

namespace {

TEST(IconComboBox, ItemsInOrderAndSelection) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "combo", wxPoint(40, 40), wxSize(200, 120));
    auto* box = new CIconComboBox(frame, wxID_ANY, wxPoint(10, 10), wxSize(80, 40));
    frame->Show();
    // On an empty list nothing is selected and nothing breaks.
    EXPECT_EQ(box->SelectByText("3"), -1);
    EXPECT_TRUE(WaitLaidOut(frame));
    box->Update();  // paints with no selection
    EXPECT_EQ(box->InsertIcon(0, wxBitmap()), -1);
    EXPECT_EQ(box->GetCount(), 0u);
    for (int i = 0; i < 12; ++i) {
        wxImage image(32, 32);
        image.SetRGB(wxRect(0, 0, 32, 32), static_cast<unsigned char>(i * 20), 0, 0);
        EXPECT_EQ(box->InsertIcon(i, wxBitmap(image)), i);
    }
    // "10" comes after "9": item n shows picture n.
    EXPECT_EQ(box->GetString(10).utf8_string(), "10");
    EXPECT_EQ(box->GetIcon(10).ConvertToImage().GetRed(1, 1), 200);
    EXPECT_EQ(box->SelectByText("10"), 10);
    EXPECT_EQ(box->SelectByText("abc"), 0);
    EXPECT_EQ(box->ItemHeight(), 36);
    EXPECT_TRUE(box->DeleteByText("11"));
    EXPECT_FALSE(box->DeleteByText("11"));
    box->Enable(false);
    box->Update();
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
}

}  // namespace
