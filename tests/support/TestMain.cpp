#include "TestEnvironment.h"

#include <gmock/gmock.h>
#include <QDir>

#ifdef PINWICK_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // The environment must be private before Qt reads any of it.
    const auto& env = pinwick::test::environment();
    testing::InitGoogleMock(&argc, argv);
    int result = 0;
    {
        TestApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (env.made)
        QDir(env.root).removeRecursively();
    return result;
}
