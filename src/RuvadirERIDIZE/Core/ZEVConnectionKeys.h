#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVCONNECTIONKEYS_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVCONNECTIONKEYS_H

// Names of the driver's connection keys.

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        constexpr wchar_t const* ZEV_PWD_KEY = L"PWD";
        constexpr wchar_t const* ZEV_PROXYPWD_KEY = L"ProxyPwd";
    }
}

#endif
