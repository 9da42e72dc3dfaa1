// What a user is told of a run that failed: German words for whatever ended it.
#include "RunFailure.h"

#include "Certification.h"

#include <new>
#include <system_error>

namespace uMachinPiRegister {

// Rethrows the stored exception so that the catch clauses can sort it by type; `work` only picks
// the wording around the cause.
std::string RunFailureText(const std::exception_ptr& failure, FailedWork work)
{
    const bool check = work == FailedWork::Check;
    const std::string what = check ? "Die Gegenprobe" : "Die Rechnung";
    const std::string outcome =
        check ? "; die Dezimalen sind nicht gepr\u00fcft" : "; es werden keine Dezimalen ausgegeben";
    try {
        // A null pointer must not be rethrown; it falls through to the internal-fault sentence at
        // the end.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const EUncertainDigits& refused) {
        // Returned without `outcome`, so the text is the same for a run and a check.
        return refused.what();
    } catch (const std::bad_alloc&) {
        return std::string("Nicht gen\u00fcgend Speicher f\u00fcr ") + (check ? "die Gegenprobe" : "diese Rechnung") +
               outcome;
    } catch (const std::system_error&) {
        return what + " ist fehlgeschlagen: das System hat ihre Rechenthreads nicht gestartet" + outcome;
    } catch (...) {
    }
    return what + " ist fehlgeschlagen (ein interner Fehler des Programms)" + outcome;
}

std::string RunFailureDetail(const std::exception_ptr& failure)
{
    // The empty bad_alloc handler must precede std::exception, which would otherwise return its
    // text; a system_error does get that far.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const EUncertainDigits&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    // Also reached by a null pointer and by exceptions not derived from std::exception.
    return {};
}

}  // namespace uMachinPiRegister
