#pragma once
// The real main window over a real system object on a fresh database in the test's home
// folder, logged on as the administrator, with recorded message boxes.

#include "intake/pipelinetest.h"
#include "logs/alertlog.h"
#include "ui/alarmlight.h"
#include "ui/editorinstall.h"
#include "ui/mainform.h"
#include "ui/msggrid.h"
#include "users/login.h"

#include <QAction>

namespace tarvex::test {

class TWindowTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        Configure();
        MakeSystem();
        ASSERT_TRUE(system->Login().LoginAsAdmin());
        editors = std::make_unique<TEditorInstall>(*system, *reception);
        window = std::make_unique<TfrmMain>(*system, *reception);
    }

    void TearDown() override
    {
        window.reset();
        editors.reset();
        TPipelineTest::TearDown();
    }

    // Settings written before the system object loads them.
    virtual void Configure() {}

    void Trigger(const char* action)
    {
        window->UpdateActions();
        QAction* a = window->Action(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }

    // A page through the whole pipeline into the "Running" grid.
    void FeedAndWait(int channelNo, int capcode, const QString& text)
    {
        const int before = window->Running().RowCount();
        ASSERT_TRUE(Feed(channelNo, capcode, text));
        ASSERT_TRUE(PumpUntil([&] { return window->Running().RowCount() > before; }, 10000));
    }

    TAlarmLight* Light(int channelNo) const
    {
        return window->findChild<TAlarmLight*>(QStringLiteral("imgCh%1").arg(channelNo));
    }

    int StoredCount()
    {
        return RawQuery(database->Path, "SELECT COUNT(*) FROM VelMessages").first().toInt();
    }

    std::unique_ptr<TEditorInstall> editors;
    std::unique_ptr<TfrmMain> window;
};

} // namespace tarvex::test
