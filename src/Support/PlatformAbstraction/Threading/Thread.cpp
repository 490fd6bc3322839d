// Joinable and detached POSIX threads.

#include "Support/Thread.h"

#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/ProductException.h"
#include "Tools/KadroTrace.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Heap block that carries the function and its argument to a new detached thread.
            // DetachedThreadWrapper frees it once the function has ended; StartDetachedThread
            // frees it if no thread could be created.
            struct DetachedThreadParameters
            {
                void (*m_function)(void*);
                void* m_parameters;
            };

            // The dynamic type's identity: the object's virtual table pointer.
            void* ThreadVTableOf(INotifiable const* in_object)
            {
                void* vtable = nullptr;
                // Copies the first pointer-sized bytes of the object, where the usual C++ ABIs on
                // POSIX systems keep the virtual table pointer. The copy avoids reading the object
                // through an unrelated pointer type.
                std::memcpy(&vtable, static_cast<void const*>(in_object), sizeof(vtable));
                return vtable;
            }

            // Nothing may leave a thread's entry function: a failure is traced and dropped.
            void ThreadTraceCurrentException(char const* in_functionName)
            {
                try
                {
                    // Rethrows the exception being handled so that the handlers below can tell its
                    // type. With no exception active this would end in std::terminate, so call the
                    // function only from a catch block.
                    throw;
                }
                catch (ErrorException const& e)
                {
                    Impl::TraceError(in_functionName, __FILE__, __LINE__, e);
                }
                catch (...)
                {
                    if (kadro_trace_mode)
                    {
                        bool failed = false;
                        char* text = kadro_getCurrentExceptionMessageNoFail(&failed);
                        Impl::TraceError(in_functionName, __FILE__, __LINE__, "Exception: %s", text);
                        // The text is released only when the call reported no failure.
                        if (!failed)
                            free(text);
                    }
                }
            }

            // Raises the attributes' stack size to the driver's floor; a larger process default
            // stays. False when the attributes refuse.
            bool ThreadApplyStackFloor(pthread_attr_t& io_attributes)
            {
                size_t size = 0;
                if (0 != pthread_attr_getstacksize(&io_attributes, &size))
                    return false;
                return (size >= Thread::MINIMUM_STACK_SIZE) ||
                       (0 == pthread_attr_setstacksize(&io_attributes, Thread::MINIMUM_STACK_SIZE));
            }

            void* DetachedThreadWrapper(void* in_threadParameters)
            {
                KD_ASSERT(in_threadParameters);
                DetachedThreadParameters* parameters = static_cast<DetachedThreadParameters*>(in_threadParameters);
                try
                {
                    parameters->m_function(parameters->m_parameters);
                }
                catch (...)
                {
                    ThreadTraceCurrentException("DetachedThreadWrapper");
                }
                // Reached after a normal return and after a caught failure alike, so the block is
                // freed on both paths.
                delete parameters;
                return nullptr;
            }
        }

        ManagedPThreadAttr::ManagedPThreadAttr()
        {
            if (0 != pthread_attr_init(&m_attr))
            {
                KDTHROW(ProductException(kadro_wstring("ThreadAttributeCreationFailed")));
            }
            if (!ThreadApplyStackFloor(m_attr))
            {
                // No destructor runs for an object whose constructor throws, so the initialised
                // attributes are destroyed by hand here.
                pthread_attr_destroy(&m_attr);
                KDTHROW(ProductException(kadro_wstring("ThreadAttributeCreationFailed")));
            }
        }

        ManagedPThreadAttr::~ManagedPThreadAttr()
        {
            pthread_attr_destroy(&m_attr);
        }

        // Has to come before pthread_create, which reads the detach state at the moment of
        // creation.
        void ManagedPThreadAttr::SetIsDetached()
        {
            if (0 != pthread_attr_setdetachstate(&m_attr, PTHREAD_CREATE_DETACHED))
            {
                KDTHROW(ProductException(kadro_wstring("ThreadAttributeCreationFailed")));
            }
        }

        // The attributes are prepared once and reused by each Start. Nothing runs until Start is
        // called.
        Thread::Thread(INotifiable* in_notifiable) :
            m_hasThread(false), m_notifiable(in_notifiable), m_isJoinInProgress(false), m_isRunning(false),
            m_generation(0)
        {
            if (0 != pthread_attr_init(&m_attr))
            {
                KDTHROW(ProductException(kadro_wstring("ThreadAttributeCreationFailed")));
            }
            if ((0 != pthread_attr_setdetachstate(&m_attr, PTHREAD_CREATE_JOINABLE)) || !ThreadApplyStackFloor(m_attr))
            {
                pthread_attr_destroy(&m_attr);
                KDTHROW(ProductException(kadro_wstring("ThreadAttributeCreationFailed")));
            }
        }

        Thread::~Thread()
        {
            // Join can throw, and an exception leaving a destructor would end the process, so it
            // is traced and dropped.
            try
            {
                Join();
            }
            catch (...)
            {
                ThreadTraceCurrentException("~Thread");
            }
            CriticalSectionGuard guard(m_criticalSection);
            pthread_attr_destroy(&m_attr);
        }

        // The same object can be started again once its body has ended, whether or not anyone
        // joined it. Starting while the body still runs throws.
        void Thread::Start()
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (m_isRunning)
            {
                KDTHROW(ProductException(kadro_wstring("ThreadAlreadyStarted")));
            }
            // A finished body that was never joined would keep its thread's resources for
            // good once the handle is overwritten: reap it first.
            if (m_hasThread && !m_isJoinInProgress)
            {
                // A thread cannot join itself. This happens when Notify restarts the object:
                // Execute has already cleared m_isRunning, but the old thread is still executing.
                // Detaching lets the system reclaim it when it returns.
                if (pthread_equal(m_thread, pthread_self()))
                    pthread_detach(m_thread);
                else
                    pthread_join(m_thread, nullptr);
                m_hasThread = false;
            }
            if (0 != pthread_create(&m_thread, &m_attr, &Thread::StartThreadFunction, this))
            {
                m_hasThread = false;
                KDTHROW(ProductException(kadro_wstring("ThreadCreationFailed")));
            }
            m_hasThread = true;
            // Set while the lock is still held. Even a very short body must take the lock to clear
            // the flag, so its false cannot be overwritten by this true.
            m_isRunning = true;
            ++m_generation;
        }

        // Waits without holding the lock, because Execute needs it to finish. One caller waits at
        // a time: a second concurrent caller returns at once, without waiting, and so does a call
        // when there is no thread to join.
        void Thread::Join()
        {
            pthread_t thread;
            uint64_t generation;
            {
                CriticalSectionGuard guard(m_criticalSection);
                if (m_isJoinInProgress || !m_hasThread)
                    return;
                m_isJoinInProgress = true;
                thread = m_thread;
                generation = m_generation;
            }
            int result = pthread_join(thread, nullptr);
            CriticalSectionGuard guard(m_criticalSection);
            m_isJoinInProgress = false;
            // A failed wait, such as a thread joining itself, leaves m_hasThread set, so the
            // thread still counts as not reaped.
            if (0 != result)
            {
                KDTHROW(ProductException(kadro_wstring("ThreadWaitFailed")));
            }
            // Start may have replaced the thread during the wait. If Join noted generation 1 and a
            // restart made it 2, the flag now belongs to the new thread and has to stay true.
            if (generation == m_generation)
                m_hasThread = false;
        }

        void* Thread::StartThreadFunction(void* in_thread)
        {
            KD_ASSERT(in_thread);
            static_cast<Thread*>(in_thread)->Execute();
            return nullptr;
        }

        // Runs the body, clears m_isRunning and only then notifies, so that a listener may call
        // Start from inside Notify.
        void Thread::Execute()
        {
            // The listener and its virtual table pointer are remembered before the body runs. If
            // either differs afterwards, the process is aborted rather than calling Notify through
            // a replaced or overwritten object.
            INotifiable* notifiable = m_notifiable;
            void* vtable = notifiable ? ThreadVTableOf(notifiable) : nullptr;
            KD_TRACE(2, "m_notifiable=%p vTable=%p", static_cast<void*>(notifiable), vtable);

            try
            {
                DoExecute();
            }
            catch (...)
            {
                ThreadTraceCurrentException("Execute");
            }

            {
                CriticalSectionGuard guard(m_criticalSection);
                m_isRunning = false;
            }

            if (notifiable != m_notifiable)
            {
                KD_ABORT("m_notifiable was changed from %p to %p.", static_cast<void*>(notifiable),
                         static_cast<void*>(m_notifiable));
            }
            if (!notifiable)
                return;
            void* currentVTable = ThreadVTableOf(notifiable);
            if (currentVTable != vtable)
            {
                KD_ABORT("VTable was changed from %p to %p.", vtable, currentVTable);
            }
            try
            {
                notifiable->Notify();
            }
            catch (...)
            {
                ThreadTraceCurrentException("Execute");
            }
        }

        // No handle is kept, so the caller cannot join the thread and must learn of its end in
        // some other way. The attributes may go out of scope on return, as pthread_create reads
        // them only during the call.
        void Thread::StartDetachedThread(void (*in_function)(void*), void* in_parameters)
        {
            ManagedPThreadAttr attributes;
            attributes.SetIsDetached();
            KD_ASSERT(in_function);
            DetachedThreadParameters* parameters = new DetachedThreadParameters{in_function, in_parameters};
            pthread_t thread;
            if (0 != pthread_create(&thread, attributes.Get(), &DetachedThreadWrapper, parameters))
            {
                delete parameters;
                KDTHROW(ProductException(kadro_wstring("ThreadCreationFailed")));
            }
        }

        // This is the kernel's thread number, not the pthread_t handle, so it cannot be passed to
        // pthread functions.
        uint32_t Thread::GetThreadId()
        {
            return static_cast<uint32_t>(syscall(SYS_gettid));
        }
    }
}
