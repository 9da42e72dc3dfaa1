// What a user is told of a run that failed: German words for whatever ended it.
#include "RunFailure.h"

#include "Certification.h"

#include <new>
#include <system_error>

namespace uMachinPiRegister {

namespace {

constexpr const char* NothingShown = "; es werden keine Dezimalen ausgegeben";

}  // namespace

std::string RunFailureText(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const EUncertainDigits& refused) {
        return refused.what();
    } catch (const std::bad_alloc&) {
        return std::string("Nicht gen\u00fcgend Speicher f\u00fcr diese Rechnung") + NothingShown;
    } catch (const std::system_error&) {
        return std::string("Die Rechnung ist fehlgeschlagen: das System hat ihre Rechenthreads nicht gestartet") +
               NothingShown;
    } catch (...) {
    }
    return std::string("Die Rechnung ist fehlgeschlagen (ein interner Fehler des Programms)") + NothingShown;
}

std::string RunFailureDetail(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const EUncertainDigits&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return {};
}

}  // namespace uMachinPiRegister
