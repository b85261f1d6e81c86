// The single-instance guard inside this process.
#include "files/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

using brivon::host::SingleInstance;

TEST(SingleInstance, StopsListeningOnceTheEventLoopHasEnded) {
    QTemporaryDir runtime;
    SingleInstance instance(runtime.path());
    ASSERT_EQ(instance.forwardToRunning({}), SingleInstance::Outcome::runHere);
    ASSERT_TRUE(instance.isListening());
    // A call to exit() before the loop runs has no effect, so a zero timer makes it from inside
    // exec(), which then returns while the instance is still in scope.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_FALSE(instance.isListening());
}
