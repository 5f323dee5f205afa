#include "failure_message.h"

#include <string>

#include "failure.h"

namespace appkit {

QString MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const wl::Failure& e) {
        // The whole message of a calculation failure, which may hold any bytes, NUL included.
        const std::string& message = e.Message();
        return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

}  // namespace appkit
