#ifndef KADRO_ODBC_DESCRIPTOR_PARAMDESCRIPTORSTAMP_H
#define KADRO_ODBC_DESCRIPTOR_PARAMDESCRIPTORSTAMP_H

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"

#include <cstdint>
#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        /// A statement's APD and IPD as something was made or checked from them. It matches while
        /// the statement uses the same two descriptors and neither has changed since: the same
        /// objects (the APD's identity tells a descriptor apart from a later one at the same
        /// address) at the same change generations. Read and taken under both descriptors' locks.
        class ParamDescriptorStamp
        {
        public:
            /// Matches nothing until taken.
            ParamDescriptorStamp() = default;

            void Take(AppDescriptor const& in_apd, ImplParamDescriptor const& in_ipd)
            {
                m_apd = &in_apd;
                m_ipd = &in_ipd;
                std::memcpy(m_apdIdentity, in_apd.GetIdentity(), sizeof(m_apdIdentity));
                m_apdGeneration = in_apd.GetHeader().GetGeneration();
                m_ipdGeneration = in_ipd.GetHeader().GetGeneration();
            }

            bool Matches(AppDescriptor const& in_apd, ImplParamDescriptor const& in_ipd) const
            {
                return (&in_apd == m_apd) && (&in_ipd == m_ipd) &&
                       (in_apd.GetHeader().GetGeneration() == m_apdGeneration) &&
                       (in_ipd.GetHeader().GetGeneration() == m_ipdGeneration) &&
                       (0 == std::memcmp(m_apdIdentity, in_apd.GetIdentity(), sizeof(m_apdIdentity)));
            }

            void Clear() { m_apd = nullptr; }

        private:
            AppDescriptor const* m_apd = nullptr;
            ImplParamDescriptor const* m_ipd = nullptr;
            double m_apdIdentity[2] = {};
            uint64_t m_apdGeneration = 0;
            uint64_t m_ipdGeneration = 0;
        };
    }
}

#endif
