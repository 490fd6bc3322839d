#include "HandlesTestSupport.h"

#include "Descriptor/Descriptor.h"
#include "FakeDriver.h"

namespace HandlesTest
{
    namespace
    {
        uintptr_t Value(SQLHANDLE in_handle)
        {
            return reinterpret_cast<uintptr_t>(in_handle);
        }
    }

    TEST_F(DriverTest, FreshDriverNumbersEnvironmentThenConnectionFromOne)
    {
        EXPECT_EQ(1u, Value(m_environmentHandle));
        EXPECT_EQ(2u, Value(m_connectionHandles[0]));
        EXPECT_EQ(2, m_environment->GetStateNumber());
    }
}
