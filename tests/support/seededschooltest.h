#pragma once

#include "appfolder.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "uDM.h"

#include <QObject>

#include <memory>

// What the dialog tests against a real quorix-server with the seeded school share: the server,
// the application folder, the box answers and the signed-in teacher's data module. Header only:
// for tests that link the data module (quorixdata) through the library they test.
class SeededSchoolTest : public QObject
{
protected:
    ServerFixture m_server;
    AppFolder m_app;
    std::unique_ptr<quorixpub::testing::Scope> m_boxes;
    std::unique_ptr<Tdm> m_dm;

    std::unique_ptr<Tdm> freshDm()
    {
        Result<std::unique_ptr<Tdm>> dm = Tdm::create(nullptr);
        return dm ? std::move(dm.value()) : nullptr;
    }

    // Signs out and stops the server, the data module and the box answers first.
    void tearDownSession()
    {
        m_dm.reset();
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }
};
