#ifndef KADRO_SUPPORT_THREADSAFELAZY_H
#define KADRO_SUPPORT_THREADSAFELAZY_H

#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/KadroAssert.h"

#include <atomic>

namespace Kadro
{
    namespace Support
    {
        /// A process singleton created on first use, at most once, under its own lock.
        /// The derived singleton class overrides the creation operation it uses.
        template <class T, class TSingleton, class TDeallocator = AutoPtr_DefaultDeallocator<T>,
                  class TConcreteCreator = void>
        class ThreadSafeLazy
        {
        public:
            ThreadSafeLazy() : m_published(nullptr) {}

            virtual ~ThreadSafeLazy() {}

            ThreadSafeLazy(ThreadSafeLazy const&) = delete;
            ThreadSafeLazy& operator=(ThreadSafeLazy const&) = delete;

            /// The instance, created now if there is none (with the creator when given).
            /// A throwing creation stores nothing; the next call tries again.
            T* GetInstance(TConcreteCreator const* in_creator = nullptr)
            {
                T* instance = m_published.load(std::memory_order_acquire);
                if (instance)
                    return instance;
                CriticalSectionGuard guard(m_criticalSection);
                if (m_instance.IsNull())
                {
                    T* created = in_creator ? DoCreateInstance(*this, in_creator) : DoCreateInstance(*this);
                    m_instance.Attach(created);
                    m_published.store(created, std::memory_order_release);
                }
                return m_instance.Get();
            }

            /// The instance, which must exist.
            T* GetInstanceUnlocked() const
            {
                KD_ASSERT(!this->m_instance.IsNull());
                return m_instance.Get();
            }

            /// Takes the instance out under the lock and frees it after leaving the lock.
            void Reset()
            {
                T* taken;
                {
                    CriticalSectionGuard guard(m_criticalSection);
                    m_published.store(nullptr, std::memory_order_release);
                    taken = m_instance.Detach();
                }
                TDeallocator::Free(taken);
            }

        protected:
            virtual T* DoCreateInstance(ThreadSafeLazy const&) { return DoCreateInstance(); }

            virtual T* DoCreateInstance(ThreadSafeLazy const&, TConcreteCreator const* in_creator)
            {
                return DoCreateInstance(in_creator);
            }

            virtual T* DoCreateInstance()
            {
                kadro_abort(__func__, __FILE__, __LINE__,
                            "Implement DoCreateInstance() in your ThreadSafeLazy subclass");
            }

            virtual T* DoCreateInstance(TConcreteCreator const*)
            {
                kadro_abort(__func__, __FILE__, __LINE__,
                            "Implement DoCreateInstance(const TConcreteCreator*) in your ThreadSafeLazy subclass");
            }

        private:
            CriticalSection m_criticalSection;
            AutoPtr<T, TDeallocator> m_instance;
            std::atomic<T*> m_published;
        };
    }
}

#endif
