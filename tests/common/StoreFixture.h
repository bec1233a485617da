#pragma once
#include "DataFixture.h"
#include "ServerStore.h"

namespace tbx::test {

// A data-layer test on either store: the data folder of DataTest, and for the server store a fresh
// database on the test cluster named by the folder's connection file. The same test body then
// runs on both (INSTANTIATE_TEST_SUITE_P(Stores, Fixture, ::testing::Values(Store::File,
// Store::Server), storeName)).
class StoreTest : public DataTest, public ::testing::WithParamInterface<Store>
{
public:
    void SetUp() override
    {
        DataTest::SetUp();
        if (GetParam() == Store::Server)
            useServer();
    }
    bool onServer() const { return GetParam() == Store::Server; }

private:
    void useServer() { putOnServerStore(*folder); }
};

} // namespace tbx::test
