# Shared by the OCR benchmark scripts (sourced): code_of LANG prints the
# language code of pixdoc's --ocr-lang (0 to 6) for a Tesseract model name.
code_of() {
  case $1 in
    chi_sim) echo 0 ;; chi_tra) echo 1 ;; eng) echo 2 ;; kor) echo 3 ;; jpn) echo 4 ;;
    rus) echo 5 ;; fra) echo 6 ;;
  esac
}
