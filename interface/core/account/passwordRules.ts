export const MIN_PASSWORD_LENGTH = 6

export interface PasswordForm {
  oldPassword: string
  newPassword: string
  confirmPassword: string
}

// The first reason the form cannot be sent, checked in the order the user is told.
export function passwordFormProblem(form: PasswordForm): string | null {
  if (!form.oldPassword || !form.newPassword || !form.confirmPassword) return '修改密码时请完整填写三项'
  if (form.newPassword.length < MIN_PASSWORD_LENGTH) return `新密码长度不能少于 ${MIN_PASSWORD_LENGTH} 位`
  if (form.newPassword !== form.confirmPassword) return '两次输入的新密码不一致'
  return null
}
