#include "CInterface/ExportFrame.h"

namespace Kadro
{
    namespace ODBC
    {
        // The driver object is not built yet: no log and no event callback.
        Support::ILogger* GetExportLog()
        {
            return nullptr;
        }

        Support::ThreadEventHandler GetExportEventHandler()
        {
            return nullptr;
        }
    }
}
