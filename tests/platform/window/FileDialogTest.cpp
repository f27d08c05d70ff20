// The file dialogs' answerer for tests: an installed one answers instead of
// the dialog (chosen, cancelled), or lets the dialog show (here the layer is
// not running, so that is a refusal).
#include "platform/window/FileDialog.h"

#include <gtest/gtest.h>

namespace {

class Answerer final : public ui::FileDialogResponder {
public:
    int answer(ui::FileDialogRequest& request) override
    {
        ++asked;
        saw = request.save;
        if (reply == 1)
            request.name = "/tmp/chosen.vks";
        return reply;
    }
    int reply = 1;
    int asked = 0;
    bool saw = false;
};

TEST(FileDialog, AnInstalledAnswererChoosesCancelsOrLetsTheDialogShow)
{
    Answerer answerer;
    ui::setFileDialogResponder(&answerer);
    const struct {
        int reply;
        bool chosen;
    } cases[] = {{1, true}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        answerer.reply = c.reply;
        ui::FileDialogRequest request;
        request.save = true;
        request.name = "song";
        EXPECT_EQ(ui::runFileDialog(request), c.chosen) << c.reply;
        EXPECT_EQ(request.name, c.reply == 1 ? "/tmp/chosen.vks" : "song") << c.reply;
    }
    EXPECT_EQ(answerer.asked, 3);
    EXPECT_TRUE(answerer.saw);
    ui::setFileDialogResponder(nullptr);
    ui::FileDialogRequest request;
    EXPECT_FALSE(ui::runFileDialog(request)) << "no layer, no answerer: nothing chosen";
    EXPECT_EQ(answerer.asked, 3);
}

}  // namespace
