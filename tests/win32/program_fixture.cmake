# The cases of test_win_program start the installed program folder: they need it laid out.
if(test_win_program_TESTS)
  set_tests_properties(${test_win_program_TESTS} PROPERTIES FIXTURES_REQUIRED program_folder)
endif()
