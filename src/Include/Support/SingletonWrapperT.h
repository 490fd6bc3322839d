#ifndef KADRO_SUPPORT_SINGLETONWRAPPERT_H
#define KADRO_SUPPORT_SINGLETONWRAPPERT_H

#include "Support/AutoPtr.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace Support
    {
        /// A process singleton set once at start-up and cleared at tear-down, both while no
        /// other thread uses it; takes no lock.
        template <class T>
        class SingletonWrapperT
        {
        public:
            static T* GetInstance()
            {
                KD_ASSERT(s_instance);
                return s_instance;
            }

            /// Replaces (and deletes) any instance held before.
            static void SetInstance(T* in_instance)
            {
                KD_ASSERT(in_instance);
                Replace(in_instance);
            }

            static void SetInstance(AutoPtr<T> in_instance)
            {
                KD_ASSERT(!in_instance.IsNull());
                Replace(in_instance.Detach());
            }

            /// Tear-down: deletes the instance and clears the pointer.
            static void DeleteInstance() { Replace(nullptr); }

        private:
            static void Replace(T* in_instance)
            {
                T* old = s_instance;
                s_instance = in_instance;
                if (old != in_instance)
                    delete old;
            }

            static T* s_instance;
        };

        template <class T>
        T* SingletonWrapperT<T>::s_instance = nullptr;
    }
}

#endif
