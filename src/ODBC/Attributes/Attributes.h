#ifndef KADRO_ODBC_ATTRIBUTES_ATTRIBUTES_H
#define KADRO_ODBC_ATTRIBUTES_ATTRIBUTES_H

#include "Attributes/IAttributeChangedListener.h"
#include "Support/AttributeData.h"
#include "Support/AutoValueMap.h"
#include "Support/CriticalSection.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;
    }

    namespace ODBC
    {
        /// The attribute store of an environment, connection or statement handle: the values that
        /// the ODBC layer keeps itself (values of the data store are kept by the data store
        /// object), and the conversion between the application's form of a value (one
        /// pointer-sized argument and a length) and AttributeData.
        ///
        /// GetAttribute and SetAttribute of a derived store run under the store's recursive lock,
        /// listeners notified inside it (the notifying store's lock before the listener's).
        /// The listener list has a lock of its own, taken by every join, leave and walk: a
        /// statement's store leaves its connection's list as the statement is freed, which another
        /// thread's set may be walking (a free takes no connection lock). A leaving listener waits
        /// for a walk under way, so none is told after it left. Order: the store's lock, its list's
        /// lock, then a listener's store.
        class Attributes : public IAttributeChangedListener
        {
        public:
            /// The warning listener is the owning handle's diagnostics; not owned.
            explicit Attributes(Support::IWarningListener* in_warningListener);
            ~Attributes() override;

            Attributes(Attributes const&) = delete;
            Attributes& operator=(Attributes const&) = delete;

            /// SQLGet...Attr: writes the value to the application's buffer.
            virtual void GetAttribute(int in_attribute, void* out_value, int in_bufferLength,
                                      int* out_stringLength) = 0;

            /// SQLSet...Attr.
            virtual void SetAttribute(int in_attribute, void* in_value, int in_length) = 0;

            /// Appends the listener unless it is registered already.
            void RegisterListener(IAttributeChangedListener* in_listener);

            /// Removes the listener; nothing happens when it is not registered.
            virtual void UnregisterListener(IAttributeChangedListener* in_listener);

            /// Writes a value to the application's buffer: integers and pointers at their own width
            /// (the buffer length is not looked at), strings in the driver manager's wide encoding
            /// with lengths in bytes, cut with 01004 posted to in_listener.
            static void ExtractAttrData(Support::IWarningListener* in_listener, Support::AttributeData const& in_data,
                                        int in_bufferLength, void* out_value, int* out_stringLength);

            /// A new value of the kind from the application's argument, owned by the caller.
            /// Integers travel in the pointer argument itself; a string argument points at wide
            /// text of the driver manager's encoding, its length in bytes or SQL_NTS.
            static Support::AttributeData* MakeNewAttrData(void* in_value, Support::AttributeType in_type,
                                                           int in_length);

        protected:
            /// Tells every listener, in registration order.
            void NotifyAttributeChanged(int in_attribute, void* in_value, int in_length);

            Support::AutoValueMap<int32_t, Support::AttributeData> m_attributes;
            Support::IWarningListener* m_warningListener;
            Support::CriticalSection m_criticalSection;

        private:
            std::vector<IAttributeChangedListener*> m_listeners;
            Support::CriticalSection m_listenersLock;
        };
    }
}

#endif
