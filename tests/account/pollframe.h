// The parts of the main window that the message poll's reply handler speaks
// to, recorded for the account tests.
#pragma once

#include <string>
#include <vector>

#include "core/storage/datastore.h"
#include "feeds/refreshframe.h"
#include "testdatabase.h"

namespace accounttest {

class CPollFrame : public IRefreshFrame {
public:
    // The settings outlive the frame.
    explicit CPollFrame(CProgramSettings& settings) : m_settings(settings) {}

    void SetStatusText(const std::string& text) override { status = text; }
    void RefreshBlogNode(int, BOOL) override {}
    void SetBlogNodeBusy(int) override {}
    void ResetNewItemCounts() override {}
    void ShowNewItems(int, int) override {}
    void ReloadItemsIfShown(int) override {}
    IMessageViewer* GetMessageViewer() override { return viewer; }
    void PlayDataSound(const std::string& name) override { sounds.push_back(name); }
    CProgramSettings& GetSettings() override { return m_settings; }
    CDataStore& GetStore() override { return TestStore(); }
    IMessageViewer* viewer = nullptr;
    std::string status;
    std::vector<std::string> sounds;

private:
    CProgramSettings& m_settings;
};

}  // namespace accounttest
