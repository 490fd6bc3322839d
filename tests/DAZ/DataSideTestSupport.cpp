/*
 * Runs a call and turns the ErrorException it throws into plain strings and numbers that a test
 * can compare.
 */
#include "DataSideTestSupport.h"

#include "Support/SupportException.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace DataSideTest
{
    namespace
    {
        std::string TypeName(ErrorException const& in_error)
        {
            // A dynamic_cast also matches derived classes and the first match wins, so a derived
            // class must be tested ahead of its base.
            if (dynamic_cast<BadColumnException const*>(&in_error))
                return "BadColumnException";
            if (dynamic_cast<DAZException const*>(&in_error))
                return "DAZException";
            if (dynamic_cast<OperationCanceledException const*>(&in_error))
                return "OperationCanceledException";
            if (dynamic_cast<InvalidArgumentException const*>(&in_error))
                return "InvalidArgumentException";
            if (dynamic_cast<InvalidOperationException const*>(&in_error))
                return "InvalidOperationException";
            // Reached by an ErrorException of any type not tested above.
            return "ErrorException";
        }
    }

    Thrown Catch(std::function<void()> const& in_call)
    {
        Thrown thrown;
        try
        {
            // Only an ErrorException is caught. Anything else passes on to the test.
            in_call();
        }
        catch (ErrorException const& error)
        {
            thrown.thrown = true;
            thrown.type = TypeName(error);
            thrown.sqlState = error.GetSQLState().c_str();
            thrown.component = error.GetComponentId();
            thrown.key = Narrow(error.GetMessageKeyOrText());
            for (kadro_wstring const& parameter : error.GetMessageParams())
            {
                thrown.parameters.push_back(Narrow(parameter));
            }
        }
        return thrown;
    }
}
