#pragma once
// The dialogs that come with the editors (settings, filters, channels, alarms, users, demo,
// reports, filter file, ROM upload). Each is installed here by the part that provides it;
// the main window's command for a dialog that is not installed stays disabled.

#include <functional>

namespace tarvex {

class TVelFilter;

struct TEditorDialogs {
    // "Set &System..." and "Set Message Display" (the page to open first: 0 the first, 1 the
    // message display).
    std::function<void(int page)> SystemSettings;
    // The filter editor; with a filter it opens on that one and returns whether it was kept.
    std::function<bool(TVelFilter* filter)> FilterEditor;
    std::function<void()> ChannelEditor;
    std::function<void(int channelNo)> AlarmEditor;
    // All users, or only the current user's own account.
    std::function<void(bool allUsers)> UserEditor;
    std::function<void()> DemoSettings;
    std::function<void()> ReportsWindow;
    // Runs the report of that id in the reports window (the Reports menu's report items).
    std::function<void(int reportId)> RunReport;
    // The CSV delimiter choice (the reports window offers it).
    std::function<void()> CsvDelimiter;
    std::function<void()> ExportFilters;
    std::function<void()> ImportFilters;
    std::function<void()> UploadRom;
    // The gateway client (created and connected by the system object once it exists).
    std::function<void()> StartGateway;
};

// The installed dialogs; empty until their parts install them.
TEditorDialogs& EditorDialogs();

} // namespace tarvex
