#pragma once
// The archive's schema as each released program wrote it, frozen: the tests build an archive of
// every earlier version from these statements (not from the program's own migrations), so a
// released migration that is changed afterwards, or a new one that cannot take an archive a
// clinic already has, fails them. Add the statements of each new version here when it is
// released; never change one that is here.
#include <vector>

namespace orvi::test {

struct FrozenSchema {
    int version;
    const char* description; // as the version table records it
    std::vector<const char*> statements;
};

inline const std::vector<FrozenSchema>& frozenSchemas() {
    static const std::vector<FrozenSchema> list = {
        {1,
         "patients, examinations with their versions, readings and result tables",
         {
             "CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at {TIMESTAMP} NOT NULL, "
             "program VARCHAR(40) NOT NULL, description VARCHAR(200))",

             "CREATE TABLE patient (patient_id VARCHAR(40) PRIMARY KEY, name VARCHAR(200) NOT NULL, "
             "name_key VARCHAR(200) NOT NULL, age VARCHAR(20), sex VARCHAR(20), contact VARCHAR(100), "
             "place VARCHAR(200), reference VARCHAR(200), record {TEXT}, updated_at {TIMESTAMP} NOT NULL)",
             "CREATE INDEX patient_name_key ON patient (name_key)",

             "CREATE TABLE examination (exam_id CHAR(36) PRIMARY KEY, "
             "patient_id VARCHAR(40) REFERENCES patient (patient_id), patient_name VARCHAR(200) NOT NULL, "
             "name_key VARCHAR(200) NOT NULL, eye VARCHAR(2) NOT NULL, taken_at {TIMESTAMP} NOT NULL, "
             "workstation VARCHAR(200))",
             "CREATE INDEX examination_taken ON examination (taken_at)",
             "CREATE INDEX examination_patient ON examination (patient_id, eye, taken_at)",
             "CREATE INDEX examination_name_key ON examination (name_key)",

             "CREATE TABLE exam_version (version_id CHAR(36) PRIMARY KEY, "
             "exam_id CHAR(36) NOT NULL REFERENCES examination (exam_id), version INTEGER NOT NULL, "
             "stored_at {TIMESTAMP} NOT NULL, report_kind VARCHAR(20) NOT NULL, "
             "operator_name VARCHAR(200), program_version VARCHAR(40), "
             "patient_name VARCHAR(200), patient_age VARCHAR(20), patient_sex VARCHAR(20), "
             "patient_contact VARCHAR(100), patient_place VARCHAR(200), patient_reference VARCHAR(200), "
             "patient_record {TEXT}, "
             "eye_type VARCHAR(100), mode_auto VARCHAR(40), mode_probe VARCHAR(40), "
             "velocity_vitreous VARCHAR(40), velocity_lens VARCHAR(40), velocity_average VARCHAR(40), "
             "calibration_factor VARCHAR(40), k1 VARCHAR(40), k2 VARCHAR(40), k1_unit VARCHAR(10), "
             "k2_unit VARCHAR(10), mean_k VARCHAR(40), iol_a_const VARCHAR(40), desired_refraction "
             "VARCHAR(40), "
             "formula VARCHAR(100), axial_length VARCHAR(40), selected_al VARCHAR(40), "
             "pc_a_const VARCHAR(40), pc_acd_const VARCHAR(40), pc_surgeon_factor VARCHAR(40), "
             "pc_power VARCHAR(40), pc_power_caption VARCHAR(100), pc_emmetropia_power VARCHAR(40), "
             "pc_refraction_factor VARCHAR(40), "
             "ac_a_const VARCHAR(40), ac_acd_const VARCHAR(40), ac_surgeon_factor VARCHAR(40), "
             "ac_power VARCHAR(40), ac_power_caption VARCHAR(100), ac_emmetropia_power VARCHAR(40), "
             "ac_refraction_factor VARCHAR(40), "
             "aphakic_spectacle VARCHAR(40), aphakic_contact VARCHAR(40), regression_adjust VARCHAR(40), "
             "checks_line {TEXT}, notes {TEXT}, "
             "al_value {REAL}, mean_k_value {REAL}, pc_power_value {REAL}, "
             "report_html {TEXT}, chart {BYTES}, "
             "UNIQUE (exam_id, version))",

             // Rows 1 to 10 are the readings; 11 and 12 the AVG and SD rows (no trace).
             "CREATE TABLE reading (version_id CHAR(36) NOT NULL REFERENCES exam_version (version_id), "
             "row_no INTEGER NOT NULL, acd VARCHAR(40), lt VARCHAR(40), vit VARCHAR(40), al VARCHAR(40), "
             "trace {BYTES}, data_text {TEXT}, PRIMARY KEY (version_id, row_no))",

             // lens 0 is the PC-IOL, 1 the AC-IOL; rows 1 to 9 as the tables show them.
             "CREATE TABLE result_row (version_id CHAR(36) NOT NULL REFERENCES exam_version (version_id), "
             "lens INTEGER NOT NULL, row_no INTEGER NOT NULL, power VARCHAR(40), refraction VARCHAR(40), "
             "PRIMARY KEY (version_id, lens, row_no))",
         }},
        {2,
         "the lens catalogue, and the catalogue lens each lens side of an examination names",
         {
             "CREATE TABLE lens_model (lens_id INTEGER PRIMARY KEY, manufacturer VARCHAR(100) NOT NULL, "
             "model VARCHAR(100) NOT NULL, position VARCHAR(2) NOT NULL, a_const {REAL}, acd_const {REAL}, "
             "surgeon_factor {REAL}, pacd {REAL}, haigis_a0 {REAL}, haigis_a1 {REAL}, haigis_a2 {REAL}, "
             "note VARCHAR(400), active INTEGER NOT NULL, UNIQUE (manufacturer, model, position))",
             "INSERT INTO lens_model (lens_id, manufacturer, model, position, note, active) VALUES (1, '', "
             "'Example lens, replace me', 'PC', 'Not a lens: add your own lenses with the constants their "
             "maker publishes, then retire this row', 1)",
             "ALTER TABLE exam_version ADD COLUMN pc_lens_model VARCHAR(200)",
             "ALTER TABLE exam_version ADD COLUMN ac_lens_model VARCHAR(200)",
         }},
    };
    return list;
}

} // namespace orvi::test
