/*
 * Declares the set of interface messages as an abstract class, its English implementation and the
 * functions that choose an instance. Screens call the methods through a reference to the base
 * class, so they don't depend on the language behind it. The base class holds no data and each
 * message is pure virtual, which makes the compiler demand a text for every one in any
 * implementation that is to be created. A new message therefore needs a declaration in both
 * classes and a definition in the source. Results are QStrings returned by value, so callers may
 * keep or change them freely.
 */
#pragma once

#include <QString>

#include <memory>

// A forward declaration is enough because the functions here take the locale by reference. Code
// that creates a QLocale has to include its header itself.
class QLocale;

namespace zarizo {

// Every text the screens show. One member per message: getters for fixed
// texts, one parameter per placeholder for the others. Reach the current
// instance through tr().
class AppLocalizations {
public:
  // Has to be virtual: lookupAppLocalizations() returns an English object owned through a pointer
  // to this base, and deleting it that way would otherwise be undefined.
  virtual ~AppLocalizations() = default;

  // The instance for a locale, or null when the locale is not supported.
  static const AppLocalizations *of(const QLocale &locale);

  // Messages with parameters.
  virtual QString mail_toast_trashs(int count) const = 0;
  // The name is placed in the text as it stands, without trimming, shortening or escaping. A
  // caller showing the result as rich text has to escape it beforehand.
  virtual QString mail_reply_to(const QString &name) const = 0;
  // Takes the plain count; an implementation is free to choose its wording from it.
  virtual QString n_selected(int count) const = 0;
  // The index is the number the reader sees, not a position in a list.
  virtual QString mail_pref_signature_number(int index) const = 0;
  // English writes the plural for every count: 5 gives "5 times".
  virtual QString calendar_recurrence_count_times(int count) const = 0;
  // n with its English ordinal ending: 1st, 2nd, 3rd, 4th, 11th, 21st, 22nd.
  virtual QString number(int n) const = 0;
  // Text instead of an int, unlike the reminder messages, so the caller converts the number first.
  virtual QString tooltip_next_n_day(const QString &n) const = 0;
  virtual QString tooltip_prev_n_day(const QString &n) const = 0;
  // Meant for counts other than one; for a single minute there is one_minute().
  virtual QString reminder_minutes(int count) const = 0;
  // Meant for counts other than one; for a single hour there is one_hour().
  virtual QString reminder_hours(int count) const = 0;
  // The count and the time are separate placeholders, which leaves an implementation free to order
  // them as its language needs. The time has to be formatted by the caller.
  virtual QString day_before_at(int count, const QString &time) const = 0;
  virtual QString week_before_at(int count, const QString &time) const = 0;
  // The case without a distance in days or weeks, so it takes the time alone.
  virtual QString on_day_of_event_at(const QString &time) const = 0;
  // Email first, provider second. The types are the same, so a mistaken order goes unnoticed until
  // the text is read.
  virtual QString oauth_disconnected_description(const QString &email, const QString &provider) const = 0;
  // The short companion of the description above. It needs the provider alone, so two accounts at
  // the same provider get the same title.
  virtual QString oauth_disconnected_title(const QString &provider) const = 0;
  // The date is inserted as text; its format and language are decided by the caller.
  virtual QString message_loaded_until(const QString &date) const = 0;
  virtual QString ai_suggestion_duration(const QString &minutes) const = 0;
  virtual QString open_in(const QString &application) const = 0;
  virtual QString chat_focus_last_message(const QString &key) const = 0;
  // Pass the amount without a currency sign, since the text brings its own. Rounding and
  // separators have to be done beforehand.
  virtual QString time_saved_button_title(const QString &amount) const = 0;
  virtual QString time_saved_projection_hours(const QString &hours) const = 0;
  // The count is text here, while time_saved_projection_days() takes an int. A grouped figure such
  // as "1,200" is therefore possible for the switches but not for the days.
  virtual QString time_saved_projection_app_switches(const QString &count) const = 0;
  virtual QString time_saved_projection_days(int days) const = 0;
  virtual QString time_saved_zarizo_helped_you_save_total(const QString &amount) const = 0;
  virtual QString time_saved_share_tutorial_description(const QString &application) const = 0;
  // Supplies the preposition without an article. The period has to be a phrase that can follow
  // "in" directly.
  virtual QString time_saved_in(const QString &period) const = 0;
  // Supplies the preposition with the article, so the period must not start with "the" itself.
  virtual QString time_saved_in_the(const QString &period) const = 0;
  virtual QString time_saved_zarizo_helped_you_save(const QString &hours, const QString &dollars) const = 0;
  // Three placeholders of one type: days, then hours, then dollars. Swapped arguments would still
  // compile and give a believable but false sentence.
  virtual QString time_saved_total_share_text(const QString &days, const QString &hours,
                                              const QString &dollars) const = 0;
  virtual QString new_messages(int count) const = 0;

  // General.
  virtual QString add() const = 0;
  virtual QString yes() const = 0;
  virtual QString no() const = 0;
  virtual QString cancel() const = 0;
  virtual QString confirm() const = 0;
  // Lower case, as the word is written between two other texts; the same goes for before() and
  // midnight().
  virtual QString to() const = 0;
  virtual QString all_day() const = 0;
  virtual QString ok() const = 0;

  // Events.
  virtual QString event_title() const = 0;
  virtual QString description() const = 0;
  virtual QString location() const = 0;
  virtual QString guests() const = 0;
  virtual QString add_guest() const = 0;
  virtual QString awaiting() const = 0;
  virtual QString going_question() const = 0;
  virtual QString add_conference() const = 0;
  virtual QString add_reminder() const = 0;
  virtual QString calendar_event_edit_repeat() const = 0;

  // Event reminders and answers.
  virtual QString none() const = 0;
  // Its dots are part of the text, so a caller should not append any.
  virtual QString custom() const = 0;
  virtual QString at_the_start_of_event() const = 0;
  // A complete phrase with its number, the singular partner of reminder_hours().
  virtual QString one_hour() const = 0;
  // A complete phrase with its number, the singular partner of reminder_minutes().
  virtual QString one_minute() const = 0;
  virtual QString before() const = 0;
  virtual QString midnight() const = 0;
  virtual QString maybe() const = 0;

  // Tasks.
  virtual QString task_action_duplicate() const = 0;
  virtual QString task_action_copy_link() const = 0;
  virtual QString task_action_delete_link() const = 0;
  virtual QString inbox_task_title() const = 0;

  // Chat system messages.
  virtual QString chat_formatted_message_user_joines() const = 0;
  // A bare verb, like the joined, archived and unarchived messages: the caller puts the user or
  // channel wording around it.
  virtual QString chat_formatted_message_user_left() const = 0;
  virtual QString chat_view_conversation() const = 0;
  virtual QString chat_view_message() const = 0;
  virtual QString chat_formatted_message_user_archived() const = 0;
  virtual QString chat_formatted_message_user_unarchived() const = 0;
  // A full sentence, unlike the short verbs above, so it can stand on its own line.
  virtual QString chat_formatted_message_user_archived_description() const = 0;

  // Calendar settings.
  virtual QString calendar_pref_week_title() const = 0;
  virtual QString calendar_pref_default() const = 0;
  virtual QString calendar_pref_last_used() const = 0;
  virtual QString calendar_pref_duration() const = 0;
  virtual QString calendar_pref_include_conference_link() const = 0;
  virtual QString calendar_pref_event_reminder() const = 0;
  // The first part of a sentence that the link text below completes. It has to be shown directly
  // before it, and its trailing space must not be trimmed.
  virtual QString calendar_pref_event_reminder_body() const = 0;
  // Only the visible words of the link; no target address is held here.
  virtual QString calendar_pref_event_reminder_link() const = 0;

  // Home settings.
  virtual QString home_pref_title() const = 0;
  virtual QString home_pref_task_preference() const = 0;
  virtual QString home_pref_home_calendar() const = 0;
  virtual QString home_pref_default_task_duration() const = 0;
  virtual QString home_pref_default_task_color() const = 0;
  virtual QString home_pref_default_task_reminder() const = 0;
  virtual QString home_pref_default_all_day_task_reminder() const = 0;
  virtual QString home_pref_completed_tasks() const = 0;
  virtual QString home_pref_task_completion_sound() const = 0;
  virtual QString home_pref_drag_action() const = 0;
  virtual QString home_pref_double_click_action() const = 0;

  // Durations.
  virtual QString duration_minutes() const = 0;
  // Unit names without a number, in singular and plural. The caller picks the form and places the
  // figure itself, in contrast to reminder_hours(), which includes the count.
  virtual QString duration_hour() const = 0;
  virtual QString duration_hours() const = 0;

  // Task colours.
  virtual QString task_color_red() const = 0;
  virtual QString task_color_deep_orange() const = 0;
  virtual QString task_color_orange() const = 0;
  virtual QString task_color_yellow() const = 0;
  virtual QString task_color_light_green() const = 0;
  virtual QString task_color_green() const = 0;
  virtual QString task_color_teal() const = 0;
  virtual QString task_color_light_blue() const = 0;
  virtual QString task_color_indigo() const = 0;
  virtual QString task_color_deep_purple() const = 0;
  virtual QString task_color_purple() const = 0;
  virtual QString task_color_brown() const = 0;

  // Popups and toasts.
  virtual QString confirm_popup_title() const = 0;
  // Says that the deletion cannot be undone, so it belongs to a question asked before the event is
  // deleted, together with the title above.
  virtual QString confirm_popup_delete_event_message() const = 0;
  virtual QString confirm_popup_delete() const = 0;
  virtual QString toast_undo() const = 0;
  virtual QString slack_rate_limit_title() const = 0;
  virtual QString slack_permission_denied() const = 0;

  // Mail.
  virtual QString mail_forward() const = 0;

  // Sign-in screens.
  virtual QString login_continue_google() const = 0;
  virtual QString login_continue_apple() const = 0;
  virtual QString login_continue_email() const = 0;
  virtual QString login_subtitle_first() const = 0;
  virtual QString login_subtitle_second() const = 0;
  // The first of five pieces that make up one sentence, ending with login_terms_suffix(). The
  // spaces between them are part of the pieces, so an implementation has to keep them consistent
  // across all five.
  virtual QString login_terms_prefix() const = 0;
  virtual QString login_terms_of_service() const = 0;
  virtual QString login_terms_and() const = 0;
  virtual QString login_privacy_policy() const = 0;
  virtual QString login_terms_suffix() const = 0;
  // The signup variants are short labels such as "Email"; the ones without the suffix are prompts
  // such as "Enter your email".
  virtual QString login_email_hint_signup() const = 0;
  virtual QString login_email_hint() const = 0;
  virtual QString login_password_hint_signup() const = 0;
  virtual QString login_password_hint() const = 0;
  virtual QString login_username_hint() const = 0;
  virtual QString login_sign_up() const = 0;
  virtual QString login_send_reset_email() const = 0;
  virtual QString login_log_in() const = 0;
  // The answer to a reset request that went through, worded so that it makes no statement about
  // the account. login_reset_failed() covers the request that could not be sent.
  virtual QString login_reset_requested() const = 0;
  virtual QString login_reset_failed() const = 0;
  virtual QString login_invalid_credentials() const = 0;
  virtual QString login_have_account() const = 0;
  virtual QString login_no_account() const = 0;
  virtual QString login_return_to_options() const = 0;
  virtual QString login_forgot_password() const = 0;
  virtual QString login_back_to_sign_in() const = 0;
  virtual QString login_error_email() const = 0;
  // The wording contains the minimum password length, so it has to stay in step with the rule it
  // describes.
  virtual QString login_error_password() const = 0;
  virtual QString login_error_username() const = 0;
  // Directs the user to log in, whereas login_error_email_not_confirmed() is for an address still
  // waiting for its confirmation.
  virtual QString login_error_email_exists() const = 0;
  virtual QString login_error_email_not_confirmed() const = 0;
  virtual QString login_error_rate_limit() const = 0;
  // The general text for errors that none of the more specific messages describes.
  virtual QString login_error_unknown() const = 0;
  // For a server that could not be reached, as distinct from one that answered with a refusal such
  // as the rate limit.
  virtual QString login_error_network() const = 0;
  virtual QString login_use_production_db() const = 0;
  virtual QString login_use_beta_db() const = 0;
  virtual QString keyring_unavailable_toast() const = 0;
  virtual QString login_waiting_confirmation() const = 0;
  virtual QString login_waiting_browser() const = 0;
  virtual QString login_browser_failed() const = 0;
  virtual QString login_sign_in() const = 0;
};

// English, the one language shipped.
class AppLocalizationsEn final : public AppLocalizations {
public:
  // Each method from here on carries override, so a signature that drifts from the base class is a
  // compile error and not a second, unrelated method. Leaving one out keeps this class abstract,
  // and then neither tr() nor lookupAppLocalizations() compiles.
  QString mail_toast_trashs(int count) const override;
  QString mail_reply_to(const QString &name) const override;
  QString n_selected(int count) const override;
  QString mail_pref_signature_number(int index) const override;
  QString calendar_recurrence_count_times(int count) const override;
  // The one method here that computes part of its wording, by choosing the ordinal ending in a
  // helper private to the source.
  QString number(int n) const override;
  QString tooltip_next_n_day(const QString &n) const override;
  QString tooltip_prev_n_day(const QString &n) const override;
  QString reminder_minutes(int count) const override;
  QString reminder_hours(int count) const override;
  QString day_before_at(int count, const QString &time) const override;
  QString week_before_at(int count, const QString &time) const override;
  QString on_day_of_event_at(const QString &time) const override;
  QString oauth_disconnected_description(const QString &email, const QString &provider) const override;
  QString oauth_disconnected_title(const QString &provider) const override;
  QString message_loaded_until(const QString &date) const override;
  QString ai_suggestion_duration(const QString &minutes) const override;
  QString open_in(const QString &application) const override;
  QString chat_focus_last_message(const QString &key) const override;
  QString time_saved_button_title(const QString &amount) const override;
  QString time_saved_projection_hours(const QString &hours) const override;
  QString time_saved_projection_app_switches(const QString &count) const override;
  QString time_saved_projection_days(int days) const override;
  QString time_saved_zarizo_helped_you_save_total(const QString &amount) const override;
  QString time_saved_share_tutorial_description(const QString &application) const override;
  QString time_saved_in(const QString &period) const override;
  QString time_saved_in_the(const QString &period) const override;
  QString time_saved_zarizo_helped_you_save(const QString &hours, const QString &dollars) const override;
  QString time_saved_total_share_text(const QString &days, const QString &hours,
                                      const QString &dollars) const override;
  QString new_messages(int count) const override;
  QString add() const override;
  QString yes() const override;
  QString no() const override;
  QString cancel() const override;
  QString confirm() const override;
  QString to() const override;
  QString all_day() const override;
  QString ok() const override;
  QString event_title() const override;
  QString description() const override;
  QString location() const override;
  QString guests() const override;
  QString add_guest() const override;
  QString awaiting() const override;
  QString going_question() const override;
  QString add_conference() const override;
  QString add_reminder() const override;
  QString calendar_event_edit_repeat() const override;

  // The fixed texts take no arguments and return the same words on each call, so a caller may
  // fetch them once and keep them.
  QString none() const override;
  QString custom() const override;
  QString at_the_start_of_event() const override;
  QString one_hour() const override;
  QString one_minute() const override;
  QString before() const override;
  QString midnight() const override;
  QString maybe() const override;
  QString task_action_duplicate() const override;
  QString task_action_copy_link() const override;
  QString task_action_delete_link() const override;
  QString inbox_task_title() const override;
  // The spelling is the same in the base class and the source; a rename has to cover all three
  // places and the callers.
  QString chat_formatted_message_user_joines() const override;
  QString chat_formatted_message_user_left() const override;
  QString chat_view_conversation() const override;
  QString chat_view_message() const override;
  QString chat_formatted_message_user_archived() const override;
  QString chat_formatted_message_user_unarchived() const override;
  QString chat_formatted_message_user_archived_description() const override;
  QString calendar_pref_week_title() const override;
  QString calendar_pref_default() const override;
  QString calendar_pref_last_used() const override;
  QString calendar_pref_duration() const override;
  QString calendar_pref_include_conference_link() const override;
  QString calendar_pref_event_reminder() const override;
  QString calendar_pref_event_reminder_body() const override;
  QString calendar_pref_event_reminder_link() const override;
  QString home_pref_title() const override;
  QString home_pref_task_preference() const override;
  QString home_pref_home_calendar() const override;
  QString home_pref_default_task_duration() const override;
  QString home_pref_default_task_color() const override;
  QString home_pref_default_task_reminder() const override;
  QString home_pref_default_all_day_task_reminder() const override;
  QString home_pref_completed_tasks() const override;
  QString home_pref_task_completion_sound() const override;
  QString home_pref_drag_action() const override;
  QString home_pref_double_click_action() const override;
  QString duration_minutes() const override;
  QString duration_hour() const override;
  QString duration_hours() const override;
  QString task_color_red() const override;
  QString task_color_deep_orange() const override;
  QString task_color_orange() const override;
  QString task_color_yellow() const override;
  QString task_color_light_green() const override;
  QString task_color_green() const override;
  QString task_color_teal() const override;
  QString task_color_light_blue() const override;
  QString task_color_indigo() const override;
  QString task_color_deep_purple() const override;
  QString task_color_purple() const override;
  QString task_color_brown() const override;
  QString confirm_popup_title() const override;
  QString confirm_popup_delete_event_message() const override;
  QString confirm_popup_delete() const override;
  QString toast_undo() const override;
  QString slack_rate_limit_title() const override;
  QString slack_permission_denied() const override;
  QString mail_forward() const override;
  QString login_continue_google() const override;
  QString login_continue_apple() const override;
  QString login_continue_email() const override;
  QString login_subtitle_first() const override;
  QString login_subtitle_second() const override;
  QString login_terms_prefix() const override;
  QString login_terms_of_service() const override;
  QString login_terms_and() const override;
  QString login_privacy_policy() const override;
  QString login_terms_suffix() const override;
  QString login_email_hint_signup() const override;
  QString login_email_hint() const override;
  QString login_password_hint_signup() const override;
  QString login_password_hint() const override;
  QString login_username_hint() const override;
  QString login_sign_up() const override;
  QString login_send_reset_email() const override;
  QString login_log_in() const override;
  QString login_reset_requested() const override;
  QString login_reset_failed() const override;
  QString login_invalid_credentials() const override;
  QString login_have_account() const override;
  QString login_no_account() const override;
  QString login_return_to_options() const override;
  QString login_forgot_password() const override;
  QString login_back_to_sign_in() const override;
  QString login_error_email() const override;
  QString login_error_password() const override;
  QString login_error_username() const override;
  QString login_error_email_exists() const override;
  QString login_error_email_not_confirmed() const override;
  QString login_error_rate_limit() const override;
  QString login_error_unknown() const override;
  QString login_error_network() const override;
  QString login_use_production_db() const override;
  QString login_use_beta_db() const override;
  QString keyring_unavailable_toast() const override;
  QString login_waiting_confirmation() const override;
  QString login_waiting_browser() const override;
  QString login_browser_failed() const override;
  QString login_sign_in() const override;
};

// True for every English locale (deprecated language codes are mapped first).
bool isSupportedLocale(const QLocale &locale);
// A new instance for the locale's language; throws std::invalid_argument
// naming the locale for a language that is not supported.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);

// The one accessor of the application's texts. Inside QObject subclasses
// write zarizo::tr(), since QObject::tr hides it there.
const AppLocalizations &tr();

} // namespace zarizo
