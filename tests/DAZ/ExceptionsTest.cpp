/*
 * Checks what the exception classes carry and which base classes catch them. A table pairs a
 * function that throws with the state, component, key, row and column expected of it, and one loop
 * raises each case, catches it as ErrorException and compares the fields. Separate tests cover
 * what the table has no column for: the message parameters, text that is already formatted with
 * its native code, and the families that handlers rely on. The tests share no state beyond the
 * constant table, so they can run in any order.
 */
#include "DAZ/CallbackException.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZExceptionUtilities.h"

#include "DAZTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DAZTest::N;
using DAZTest::W;

namespace
{
    struct ExceptionCase
    {
        char const* name;
        // The throw is wrapped in a function so that building the table raises nothing, and so
        // that exceptions of different classes fit in one list.
        std::function<void()> raise;
        char const* sqlState;
        int component;
        char const* key;
        // Row and column are -1 where the case gives no position.
        long long row;
        int column;
    };

    // The diagnostic built here names no SQLSTATE. The state expected in the table therefore comes
    // from the exception: HY000 by default, or the one passed beside the diagnostic, as with
    // DIAG_3D000.
    LocalizableDiagnostic Diagnostic(int in_component, char const* in_key, std::vector<kadro_wstring> in_parameters)
    {
        return LocalizableDiagnostic(in_component, W(in_key), in_parameters);
    }

    std::vector<ExceptionCase> const& Cases()
    {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid. The component comes from the diagnostic or the argument when one is given, while
        // the state can belong to the class: InvalidCatalogException gives 3D000 under both
        // ODBC_ERROR and DAZ_ERROR. The row of -7 shows that a negative position is passed through
        // unchanged.
        static std::vector<ExceptionCase> const cases = {
            {"DAZException key", [] { throw DAZException(W("FuncNotSupported"), 4, 2); }, "HY000", DAZ_ERROR,
             "FuncNotSupported", 4, 2},
            {"DAZException state and parameters", [] { throw DAZException(DIAG_28000, W("Key"), {W("p")}, -1, -1); },
             "28000", DAZ_ERROR, "Key", -1, -1},
            {"DAZException diagnostic", [] { throw DAZException(Diagnostic(ODBC_ERROR, "K", {})); }, "HY000",
             ODBC_ERROR, "K", -1, -1},
            {"DAZException state and diagnostic", [] { throw DAZException(DIAG_3D000, Diagnostic(3, "K", {}), 7, 1); },
             "3D000", 3, "K", 7, 1},
            {"BadColumnException",
             [] { throw BadColumnException(Diagnostic(DAZ_ERROR, "InvalidColumnNum", {W("5")})); }, "HY000", DAZ_ERROR,
             "InvalidColumnNum", -1, -1},
            {"BadDefaultParamException", [] { throw BadDefaultParamException(W("DefaultParamNotAllowed"), 2, 3); },
             "HY000", DAZ_ERROR, "DefaultParamNotAllowed", 2, 3},
            {"InvalidCatalogException ODBC",
             [] { throw InvalidCatalogException(ODBC_ERROR, W("InvalidCurrentCatalog"), {W("x")}); }, "3D000",
             ODBC_ERROR, "InvalidCurrentCatalog", -1, -1},
            {"InvalidCatalogException DAZ", [] { throw InvalidCatalogException(DAZ_ERROR, W("K"), {}); }, "3D000",
             DAZ_ERROR, "K", -1, -1},
            {"OperationCanceledException", [] { throw OperationCanceledException(ODBC_ERROR, W("OperationCanceled")); },
             "HY008", ODBC_ERROR, "OperationCanceled", -1, -1},
            {"CallbackException", [] { throw CallbackException(ODBC_ERROR, W("DescFieldNotRecg"), 1, 2); }, "HY000",
             ODBC_ERROR, "DescFieldNotRecg", 1, 2},
            {"CallbackException diagnostic", [] { throw CallbackException(Diagnostic(ODBC_ERROR, "K", {}), 9, 8); },
             "HY000", ODBC_ERROR, "K", 9, 8},
            {"BadStateException", [] { throw BadStateException(ODBC_ERROR, W("ParamRegistNotPermit"), 5, 6); }, "HY000",
             ODBC_ERROR, "ParamRegistNotPermit", 5, 6},
            {"NoDataInputParamException",
             [] { throw NoDataInputParamException(ODBC_ERROR, W("CannotReadFromDefaultParam")); }, "HY000", ODBC_ERROR,
             "CannotReadFromDefaultParam", -1, -1},
            {"ReadFromOutputParamException",
             [] { throw ReadFromOutputParamException(ODBC_ERROR, W("CannotReadFromOutputParam"), 3, 2); }, "HY000",
             ODBC_ERROR, "CannotReadFromOutputParam", 3, 2},
            {"WriteToDefaultParamException",
             [] { throw WriteToDefaultParamException(ODBC_ERROR, W("WriteToDefaultParam"), -7, 0); }, "HY000",
             ODBC_ERROR, "WriteToDefaultParam", -7, 0},
            {"WriteToInputParamException",
             [] { throw WriteToInputParamException(ODBC_ERROR, W("WriteToInputParam"), 0, 4); }, "HY000", ODBC_ERROR,
             "WriteToInputParam", 0, 4},
            {"Required setting", [] { DAZExceptionUtilities::DAZThrowRequiredSettingNotFoundException(W("Server")); },
             "28000", DAZ_ERROR, "DAZReqSettingNotFound", -1, -1},
        };
        return cases;
    }

    // Returning a std::string makes the comparison with the expected state one of text and not of
    // two character pointers.
    std::string State(ErrorException const& in_error)
    {
        return in_error.GetSQLState().c_str();
    }
}

TEST(DAZExceptions, EachClassCarriesItsStateComponentKeyRowAndColumn)
{
    for (ExceptionCase const& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // Only ErrorException is caught. An exception outside that family would leave the loop,
        // fail the test and skip the cases that follow.
        try
        {
            c.raise();
            // Records the failure and goes on to the next case, where FAIL would return from the
            // test.
            ADD_FAILURE() << "nothing thrown";
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ(c.sqlState, State(e));
            EXPECT_EQ(c.component, e.GetComponentId());
            EXPECT_EQ(c.key, N(e.GetMessageKeyOrText()));
            EXPECT_EQ(c.row, e.GetRowNumber());
            EXPECT_EQ(c.column, e.GetColumnNumber());
            // The text must still be marked as a key to look up, since the check on the key above
            // would also pass for finished text that happens to be equal.
            EXPECT_FALSE(e.HasPreformattedMessage());
        }
    }
}

TEST(DAZExceptions, RequiredSettingNamesTheSettingAsItsOnlyParameter)
{
    try
    {
        // Throws by itself, which is why no throw is written here. Reaching the next line means
        // that it returned.
        DAZExceptionUtilities::DAZThrowRequiredSettingNotFoundException(W("Server"));
        FAIL() << "nothing thrown";
    }
    catch (DAZException const& e)
    {
        // Stops the test on a wrong count, so the index below is never used on an empty list.
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_EQ("Server", N(e.GetMessageParams()[0]));
    }
}

TEST(DAZExceptions, PreformattedTextKeepsItsTextAndCodeWithoutAMessageFile)
{
    // The flag marks the text as finished, so it is not a key to look up. It travels in the place
    // of the message key, which is why GetMessageKey returns the whole sentence below, and 77
    // comes back as the native error code.
    DAZException e(true, W("Cannot create XML parser (XML_ParserCreate() returned NULL)."), 77);
    EXPECT_EQ("HY000", State(e));
    ASSERT_TRUE(e.GetDiagnostic().IsPreFormatted());
    EXPECT_EQ("Cannot create XML parser (XML_ParserCreate() returned NULL).", N(e.GetDiagnostic().GetMessageKey()));
    EXPECT_EQ(77, e.GetDiagnostic().GetNativeErrorCode());
}

TEST(DAZExceptions, HandlersCatchByFamily)
{
    // EXPECT_THROW also accepts classes derived from the one named, which is what is wanted here:
    // a handler for the base must catch them. The exact class is not checked. If a class moved to
    // another base, handlers written for its family would miss it and its line here would fail.
    EXPECT_THROW(throw BadColumnException(Diagnostic(DAZ_ERROR, "InvalidColumnName", {})), DAZException);
    EXPECT_THROW(throw BadDefaultParamException(W("K")), DAZException);
    EXPECT_THROW(throw BadStateException(ODBC_ERROR, W("K"), -1, -1), CallbackException);
    EXPECT_THROW(throw NoDataInputParamException(ODBC_ERROR, W("K")), CallbackException);
    EXPECT_THROW(throw ReadFromOutputParamException(ODBC_ERROR, W("K"), 1, 1), CallbackException);
    EXPECT_THROW(throw WriteToDefaultParamException(ODBC_ERROR, W("K"), 1, 1), CallbackException);
    EXPECT_THROW(throw WriteToInputParamException(ODBC_ERROR, W("K"), 1, 1), CallbackException);
    EXPECT_THROW(throw InvalidCatalogException(DAZ_ERROR, W("K"), {}), ErrorException);
    EXPECT_THROW(throw OperationCanceledException(ODBC_ERROR, W("K")), ErrorException);
}
