/*
 * Turns the contents of a support exception into plain strings, so that tests can compare message
 * keys, parameters and diagnostic states. EXPECT_TDW_ERROR builds on both KeyOf overloads: it runs
 * the statement once, then compares the caught exception's key and state with those of a
 * SupportError made from the expected kind. Only ErrorException and types derived from it are
 * caught; anything else leaves the macro and reaches the test. Its do-while form makes it a single
 * statement, usable in an unbraced if.
 */
#ifndef KADRO_TESTS_TDWTESTHELPERS_H
#define KADRO_TESTS_TDWTESTHELPERS_H

#include "Support/ErrorException.h"
#include "Support/SupportError.h"

#include <gtest/gtest.h>

#include <string>

namespace TdwTest
{
    /// The message key an ErrorException carries.
    inline std::string KeyOf(const Kadro::Support::ErrorException& in_e)
    {
        return in_e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    // Builds a temporary SupportError just to read its key, so the expected side goes through the
    // same UTF-8 conversion as the caught exception's key.
    inline std::string KeyOf(Kadro::Support::SupportErrorType in_type)
    {
        return Kadro::Support::SupportError(in_type).GetMsgKey().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    inline std::string Param(const Kadro::Support::ErrorException& in_e, size_t in_index)
    {
        const auto& params = in_e.GetMessageParams();
        // An index past the end yields a placeholder instead of reading out of bounds. With two
        // parameters, index 3 therefore gives an ordinary comparison failure, and the test carries
        // on.
        return (in_index < params.size()) ? params[in_index].GetAsAnsiString(Kadro::Support::ENC_UTF_8)
                                          : std::string("<none>");
    }
}

/// Runs the statement and checks that it throws an ErrorException of the support error kind.
#define EXPECT_TDW_ERROR(statement, type)                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        bool thrown_ = false;                                                                                          \
        try                                                                                                            \
        {                                                                                                              \
            statement;                                                                                                 \
        }                                                                                                              \
        catch (const Kadro::Support::ErrorException& e_)                                                               \
        {                                                                                                              \
            thrown_ = true;                                                                                            \
            EXPECT_EQ(TdwTest::KeyOf(type), TdwTest::KeyOf(e_)) << #statement;                                         \
            EXPECT_EQ(Kadro::Support::SupportError(type).GetDiagState(), e_.GetStateKey()) << #statement;              \
        }                                                                                                              \
        EXPECT_TRUE(thrown_) << #statement << " did not throw";                                                        \
    } while (0)

#endif
