/*
 * Holds a result and an error side by side with a flag for which one counts: the type of the
 * constructor's argument sets the flag, and callers test it first because the accessors check
 * nothing.
 */
#ifndef KIV_CLOUDCLIENT_CORE_UTILS_OUTCOME_H
#define KIV_CLOUDCLIENT_CORE_UTILS_OUTCOME_H

// Either a result or an error: what the runtime returns instead of throwing.

#include <utility>

namespace Kiv
{
    namespace Utils
    {
        template <typename R, typename E>
        class Outcome
        {
        public:
            Outcome() : m_success(false) {}
            Outcome(const R& in_result) : m_result(in_result), m_success(true) {}
            Outcome(R&& in_result) : m_result(std::move(in_result)), m_success(true) {}
            Outcome(const E& in_error) : m_error(in_error), m_success(false) {}
            Outcome(E&& in_error) : m_error(std::move(in_error)), m_success(false) {}

            bool IsSuccess() const { return m_success; }
            const R& GetResult() const { return m_result; }
            R& GetResult() { return m_result; }
            // Once the caller has moved from this reference, IsSuccess() still returns true, so
            // take the result only once.
            R&& GetResultWithOwnership() { return std::move(m_result); }
            const E& GetError() const { return m_error; }

        private:
            R m_result{};
            E m_error{};
            bool m_success;
        };
    }
}

#endif
