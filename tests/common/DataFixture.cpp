/*
 * Gives each test a clean data layer: the constructor closes what was open, resets the settings to
 * its temporary folder and recreates the managers, and the destructor takes this down again.
 */
#include "DataFixture.h"

#include <QDir>

namespace tbx::test {

DataFolder::DataFolder(bool withConfig)
{
    db().shutdown();
    DataManagers::destroy();
    db().settings() = DataSettings();
    db().settings().folder = m_dir.path();
    if (withConfig) {
        QString error;
        if (!ConfigurationFile::write(m_dir.path(), ConfigurationFile::deliveredRecord(),
                                      db().settings().configPassword, &error))
            ADD_FAILURE() << "cannot write the configuration file: " << error.toStdString();
    }
    ErrorManager& em = errors();
    em.init();
    em.kill();
    em.setPresenter(&presenter);
    em.setFatalHandler([this] { throw FatalError(lastFatal().toStdString()); });
    DataManagers::create();
    GLO = Globals();
    GLO.Version = QStringLiteral("1.0.0");
}

DataFolder::~DataFolder()
{
    db().shutdown();
    DataManagers::destroy();
    // The presenter is a member of this object, so the error manager must let go of it here.
    errors().setPresenter(nullptr);
    errors().setFatalHandler({});
    db().settings() = DataSettings();
}

} // namespace tbx::test
