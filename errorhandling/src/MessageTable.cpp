/*
 * Turns an HRESULT into words, asking the system's messages first and a fixed table of extra codes
 * second. FailureCodeText joins the two sources and returns an empty string when neither knows the
 * code. The table lookup can also be used alone; it allocates nothing and returns null for a code
 * it lacks, so its callers must test the result.
 */
#include "errorhandling/MessageTable.h"

#include <cstdint>

#include "com/oleauto.h"

namespace QuorvelError {

const char* MessageTableText(HRESULT hr) noexcept {
    // HRESULT is signed and these codes have the top bit set, so the value is compared as unsigned
    // to match the constants. The strings returned are literals: they stay valid for the whole run
    // and must not be freed.
    switch (static_cast<std::uint32_t>(hr)) {
        case 0xC5000000u: return "Code générique pour les codes inconnus du contrôleur.";
        case 0xC5000001u: return "Fichier de type inconnu.";
        case 0xC5000002u: return "Erreur lors de la lecture du fichier.";
        case 0xC5000003u: return "Erreur lors de l'écriture dans le fichier.";
        case 0xC5000004u: return "Erreur lors de l'ouverture ou de la création du fichier.";
        case 0xC5000005u: return "Erreur lors de l'ouverture ou de la création du fichier pour écriture.";
        case 0xC5000006u: return "Longueur invalide d'un bloc compressé.";
        case 0xC5000007u: return "Erreur lors de l'ouverture pour écriture, dû au partage du fichier.";
        case 0xC5000008u: return "Problème d'accès à l'objet QuorvelRegistryFileFormat.";
        case 0xC5000009u: return "Le fichier est utilisé par une autre application.";
        case 0xC500000Au: return "Les données que l'on veut accèdé ne sont pas valide.";
        case 0xC5102008u: return "The wavelength is invalid for that module.";
        case 0xC5103000u: return "Le module à générée une erreur.";
        case 0xC5200000u: return "Le fichier à convertir ne correspond pas à un fichier Panprobe7716.";
        case 0xC5200001u: return "Le type de test ne correspond pas à un test de Panprobe.";
        case 0xC5302001u: return "The instrument is not initialized.";
        case 0xC5302002u: return "The instrument is already initialize.";
        case 0xC5302003u: return "The instrument is not connected to the module.";
        case 0xC5302004u: return "The instrument is defective.";
        case 0xC5302005u: return "The instrument is busy.";
        case 0xC5302006u: return "The instrument is initializing.";
        case 0xC5302007u: return "The instrument is not acquiring.";
        default: return nullptr;
    }
}

std::string FailureCodeText(HRESULT hr) {
    std::string text = com::SystemMessageText(hr);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Tested after the trailing line ends are stripped, so a system message of nothing but "\r\n"
    // counts as none and the table gets its turn.
    if (text.empty()) {
        if (const char* own = MessageTableText(hr)) text = own;
    }
    return text;
}

}  // namespace QuorvelError
